/*
 * Puts message bodies on a byte stream as frames: a four-byte length, then that many bytes.
 * encodeFrame builds one frame for sending, while FrameDecoder gathers received bytes with append
 * and hands out whole bodies with next. Both decoder methods share one buffer, where offset_ marks
 * how far next has read. After an append, the caller repeats next until it returns something other
 * than Frame, since one append can bring several frames.
 */
#include "companion/Frame.h"

#include <fmt/format.h>

namespace tessik::companion {

// The most significant byte goes first, as next expects: a body size of 258 gives the bytes 0, 0,
// 1, 2.
std::array<std::uint8_t, kFrameHeaderSize> frameHeader(std::uint32_t bodySize) {
    return {static_cast<std::uint8_t>(bodySize >> 24), static_cast<std::uint8_t>(bodySize >> 16),
            static_cast<std::uint8_t>(bodySize >> 8), static_cast<std::uint8_t>(bodySize)};
}

Result<std::string> encodeFrame(std::string_view body, std::uint64_t maxBodySize) {
    // The second test keeps the size within the 32-bit header even if maxBodySize is larger;
    // without it the cast below would cut the length.
    if (body.size() > maxBodySize || body.size() > UINT32_MAX)
        return Error{"oversized", fmt::format("frame body of {} bytes is over the limit of {}", body.size(), maxBodySize)};
    auto header = frameHeader(static_cast<std::uint32_t>(body.size()));
    std::string frame;
    frame.reserve(kFrameHeaderSize + body.size());
    frame.append(reinterpret_cast<const char*>(header.data()), header.size());
    frame.append(body);
    return frame;
}

void FrameDecoder::append(std::string_view bytes) {
    // Drop what was already handed out before the buffer grows again.
    if (offset_ > 0 && offset_ * 2 >= buffer_.size()) {
        // Waiting until at least half the buffer is consumed means that no more bytes are moved
        // than are dropped.
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    buffer_.append(bytes);
}

FrameDecoder::Status FrameDecoder::next(std::string& body) {
    while (bufferedSize() >= kFrameHeaderSize) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(buffer_.data() + offset_);
        std::uint64_t length = (std::uint64_t{p[0]} << 24) | (std::uint64_t{p[1]} << 16) | (std::uint64_t{p[2]} << 8) | p[3];
        // Tested before waiting for the body, so a huge length is reported at once instead of
        // being buffered. offset_ stays on this header, so a repeated call reports Oversized
        // again.
        if (length > maxBodySize_) {
            oversizedLength_ = length;
            return Status::Oversized;
        }
        if (length == 0) {
            offset_ += kFrameHeaderSize;
            ++emptyFrames_;
            continue;
        }
        // The header is left unread, so the next call starts from the same length once more bytes
        // have come.
        if (bufferedSize() < kFrameHeaderSize + length) break;
        body.assign(buffer_, offset_ + kFrameHeaderSize, length);
        offset_ += kFrameHeaderSize + length;
        if (offset_ == buffer_.size()) {
            buffer_.clear();
            offset_ = 0;
        }
        return Status::Frame;
    }
    return Status::NeedMore;
}

}  // namespace tessik::companion
