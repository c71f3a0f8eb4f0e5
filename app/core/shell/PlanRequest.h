#pragma once

// A test plan handed over by another program, through a varnel URL or the inbox file.

#include <optional>
#include <string>

namespace varnel {

enum class RequestSource { url, inbox };

struct PlanRequest {
    RequestSource source = RequestSource::url;
    std::string origin;  // the URL as received, or the inbox file's path
    std::optional<std::string> plan;
    std::optional<std::string> figmaUrl;
    bool autorun = false;

    bool operator==(const PlanRequest&) const = default;
};

}  // namespace varnel
