/*
 * Cuts text at newlines into views of the caller's buffer, which must outlive them, and joins
 * lines again; "a\n" gives "a" and "", empty text one empty line.
 */
#include "common/Lines.h"

#include "common/Text.h"

namespace tessik {

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

std::string joinLines(const std::vector<std::string>& lines) { return joined(lines, "\n"); }

}  // namespace tessik
