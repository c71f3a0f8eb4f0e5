#pragma once

// What the test library's source files (the cases, the lessons) share; not for other code.

#include "common/Lines.h"
#include "common/Text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::librarystore {

inline constexpr std::size_t kMaxLessonsFileBytes = 4 * 1024 * 1024;

inline bool equalIgnoringCase(std::string_view a, std::string_view b) { return tessik::asciiLowercased(a) == tessik::asciiLowercased(b); }

inline std::vector<std::string> nonEmptyLines(std::string_view text) {
    std::vector<std::string> lines;
    for (auto line : tessik::splitLines(text))
        if (!line.empty()) lines.emplace_back(line);
    return lines;
}

}  // namespace varnel::librarystore
