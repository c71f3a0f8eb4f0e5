#pragma once

// A request as a loopback service in the tests received it.

#include "common/Text.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnel::testing {

struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the field `name` (any case), none when absent.
    std::optional<std::string> header(const std::string& name) const {
        for (const auto& [field, value] : headers)
            if (sameName(field, name)) return value;
        return std::nullopt;
    }
    std::size_t headerCount(const std::string& name) const {
        return std::count_if(headers.begin(), headers.end(), [&](const auto& field) { return sameName(field.first, name); });
    }

private:
    static bool sameName(const std::string& a, const std::string& b) { return tessik::asciiEqualIgnoringCase(a, b); }
};

}  // namespace varnel::testing
