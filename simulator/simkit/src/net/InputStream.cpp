/*
 * Reads a shared, constant byte buffer front to back. A stream opens once; after close() it cannot
 * be reopened.
 */
#include "simkit/net/InputStream.h"

#include <algorithm>
#include <cstring>

namespace simkit::net {

InputStream::InputStream(std::shared_ptr<const tessik::Bytes> contents)
    : contents_(std::move(contents))
{
}

void InputStream::open()
{
    if (state_ == State::NotOpen)
        state_ = State::Open;
}

void InputStream::close()
{
    state_ = State::Closed;
}

bool InputStream::hasBytesAvailable() const
{
    return state_ == State::Open && contents_ && position_ < contents_->size();
}

// Returns -1 unless open and 0 at the end. Ten bytes read four at a time give 4, 4, 2, 0.
std::ptrdiff_t InputStream::read(std::uint8_t* buffer, std::size_t maxLength)
{
    if (state_ != State::Open)
        return -1;
    if (!contents_)
        return 0;
    // position_ grows only by count and so never passes the size; the subtraction cannot wrap.
    auto count = std::min(maxLength, contents_->size() - position_);
    if (count > 0)
        std::memcpy(buffer, contents_->data() + position_, count);
    position_ += count;
    return static_cast<std::ptrdiff_t>(count);
}

}  // namespace simkit::net
