#pragma once

// What a command printed: its beginning and its end, so output of any size is bounded. Lines
// are added from the reader's thread while the runner reads the result on its own.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace varnel {

class CommandOutput {
public:
    static constexpr std::size_t kKeep = 64 * 1024;

    void addLine(std::string_view line);
    // The first kKeep bytes, without a character cut at their end.
    std::string head() const;
    // All of it when it fits, else its last bytes, without a character cut at their start.
    std::string tail() const;

private:
    mutable std::mutex mutex_;
    std::string head_;
    std::string tail_;
    std::size_t total_ = 0;
    bool started_ = false;
    bool complete_ = true;
};

}  // namespace varnel
