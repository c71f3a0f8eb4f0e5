#!/usr/bin/env python3
"""Writes the application's own run sounds (sounds/*.wav) and icon (icon/Varnel.png).

Run it again only to change them; the files are committed."""
import math
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def tone(freq, seconds, decay, volume=0.6):
    count = int(RATE * seconds)
    return [volume * math.exp(-decay * i / RATE) * math.sin(2 * math.pi * freq * i / RATE)
            * min(1.0, i / (RATE * 0.004)) for i in range(count)]


def write_wav(name, samples):
    with wave.open(os.path.join(HERE, "sounds", name + ".wav"), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32000)) for s in samples))


def sounds():
    write_wav("Pop", tone(880, 0.09, 40))                                       # a run starts
    write_wav("Hero", tone(523, 0.12, 8) + tone(659, 0.12, 8) + tone(784, 0.3, 6))  # passed
    write_wav("Sosumi", tone(392, 0.14, 10) + tone(311, 0.3, 8))                  # failed
    write_wav("Ping", tone(1320, 0.4, 9, 0.5))                                  # stopped


def icon(size=512):
    bg = (6, 8, 12)
    green = (34, 197, 94)
    radius = size * 0.22

    def in_rounded(x, y):
        dx = max(radius - x, 0, x - (size - 1 - radius))
        dy = max(radius - y, 0, y - (size - 1 - radius))
        return dx * dx + dy * dy <= radius * radius

    def distance_to_segment(px, py, ax, ay, bx, by):
        vx, vy = bx - ax, by - ay
        t = max(0, min(1, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - (ax + t * vx), py - (ay + t * vy))

    left, right, top, bottom = size * 0.28, size * 0.72, size * 0.28, size * 0.74
    half = size * 0.055
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            if not in_rounded(x, y):
                row += bytes((0, 0, 0, 0))
                continue
            d = min(distance_to_segment(x, y, left, top, size / 2, bottom),
                    distance_to_segment(x, y, right, top, size / 2, bottom))
            glow = max(0.0, 1 - max(0.0, d - half) / (size * 0.09)) ** 2 * 0.35
            core = 1.0 if d <= half else max(0.0, 1 - (d - half))
            mix = max(core, glow)
            row += bytes(int(bg[i] + (green[i] - bg[i]) * mix) for i in range(3)) + b"\xff"
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) \
        + chunk(b"IDAT", raw) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, "icon", "Varnel.png"), "wb") as out:
        out.write(png)


if __name__ == "__main__":
    sounds()
    icon()
