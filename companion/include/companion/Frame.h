#pragma once

// The companion frame: a 4-byte big-endian body length, then the body (one envelope's
// JSON). Frames follow one another back to back; a zero length carries nothing.

#include "common/Result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessik::companion {

inline constexpr std::size_t kFrameHeaderSize = 4;
// The largest body either end accepts; a longer one is a protocol error, not a buffer.
inline constexpr std::uint64_t kMaxFrameBodySize = 50'000'000;
// The largest command a client may send the probe (a mock rule's body is its largest part).
inline constexpr std::uint64_t kMaxCommandBodySize = 4 * 1024 * 1024;

std::array<std::uint8_t, kFrameHeaderSize> frameHeader(std::uint32_t bodySize);

// Header and body as one buffer; fails, producing nothing, when the body is over `maxBodySize`.
Result<std::string> encodeFrame(std::string_view body, std::uint64_t maxBodySize = kMaxFrameBodySize);

// Cuts a byte stream into frame bodies. Bytes arrive in any pieces; whole bodies come
// out in order. Zero-length frames yield nothing.
class FrameDecoder {
public:
    enum class Status { NeedMore, Frame, Oversized };

    explicit FrameDecoder(std::uint64_t maxBodySize = kMaxFrameBodySize) : maxBodySize_(maxBodySize) {}

    void append(std::string_view bytes);
    // Frame: `body` holds the next body. NeedMore: feed more bytes. Oversized: a header
    // announced a body over the limit; the stream cannot be trusted any more.
    Status next(std::string& body);

    // The length the last Oversized header announced.
    std::uint64_t oversizedLength() const { return oversizedLength_; }
    std::size_t bufferedSize() const { return buffer_.size() - offset_; }
    // How many zero-length frames were passed over since the last call.
    std::size_t takeEmptyFrameCount() { return std::exchange(emptyFrames_, 0); }

private:
    std::string buffer_;
    std::size_t offset_ = 0;
    std::uint64_t maxBodySize_;
    std::uint64_t oversizedLength_ = 0;
    std::size_t emptyFrames_ = 0;
};

}  // namespace tessik::companion
