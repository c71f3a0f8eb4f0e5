#pragma once

// A stream that keeps each write it receives apart, so a test can tell a line written whole
// from one streamed in pieces (which another thread's line could cut).

#include <algorithm>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace varnel::testing {

class StreamWrites : public std::ostream {
public:
    StreamWrites() : std::ostream(&buffer_) {}

    const std::vector<std::string>& writes() const { return buffer_.writes; }
    // Everything written, as one text.
    std::string str() const {
        std::string text;
        for (const auto& write : buffer_.writes) text += write;
        return text;
    }
    // Every write so far is exactly one line, its newline last.
    bool wroteWholeLines() const {
        return std::all_of(buffer_.writes.begin(), buffer_.writes.end(), [](const std::string& write) {
            return std::count(write.begin(), write.end(), '\n') == 1 && write.back() == '\n';
        });
    }

private:
    struct Buffer : std::streambuf {
        std::vector<std::string> writes;
        std::streamsize xsputn(const char* text, std::streamsize size) override {
            writes.emplace_back(text, static_cast<std::size_t>(size));
            return size;
        }
        int_type overflow(int_type c) override {
            if (!traits_type::eq_int_type(c, traits_type::eof())) writes.emplace_back(1, traits_type::to_char_type(c));
            return traits_type::not_eof(c);
        }
    } buffer_;
};

}  // namespace varnel::testing
