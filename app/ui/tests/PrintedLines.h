#pragma once

// The lines a child process prints, gathered on its reader thread and searched by a test.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::testing {

class PrintedLines {
public:
    void add(std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // Whether any line holds `text`.
    bool has(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // Every line, each followed by a line feed.
    std::string all() const {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const auto& line : lines_) text += line + "\n";
        return text;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace varnel::testing
