#pragma once

#include "common/Base64.h"

#include <cstddef>
#include <memory>

namespace simkit::net {

// A body stream read in pieces: open, read while bytes are available, close. Each stream
// reads its own position over shared bytes, so every reader of a request sees the whole
// body.
class InputStream {
public:
    explicit InputStream(std::shared_ptr<const tessik::Bytes> contents);

    void open();
    void close();
    bool hasBytesAvailable() const;
    // Copies up to `maxLength` bytes; 0 at the end, -1 when the stream is not open.
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t maxLength);

private:
    enum class State { NotOpen, Open, Closed };

    std::shared_ptr<const tessik::Bytes> contents_;
    std::size_t position_ = 0;
    State state_ = State::NotOpen;
};

}  // namespace simkit::net
