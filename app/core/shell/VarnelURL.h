#pragma once

// Reading a varnel URL: its scheme, its host (the route) and its query items. Query values
// are percent-decoded once, as a URL's query items are; "+" stays "+". An item written
// without "=" is skipped, and a later item of the same name replaces an earlier one.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

struct VarnelURL {
    std::string scheme;  // as written; the handler wants exactly "varnel"
    std::string host;
    std::map<std::string, std::string> query;
};

// The longest URL taken at all (a plan of 100,000 characters, each encoded twice, fits).
inline constexpr std::size_t kMaxURLBytes = 4'000'000;

// None when `text` is not a URL: no scheme, spaces or control characters, a broken
// percent escape, text that is not UTF-8, or longer than kMaxURLBytes.
std::optional<VarnelURL> parseVarnelURL(std::string_view text);

// Percent-decodes `text`; none when an escape is broken or the result is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace varnel
