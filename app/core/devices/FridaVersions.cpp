#include "core/devices/FridaVersions.h"

#include "core/platform/Text.h"

namespace varnel::SetupService {

namespace {

std::string majorVersion(std::string_view version) {
    std::string text = trimmed(version);
    auto start = text.find_first_not_of('.');
    if (start == std::string::npos) return {};
    return text.substr(start, text.find('.', start) - start);
}

}  // namespace

bool fridaMajorVersionsMatch(std::string_view hostVersion, std::string_view deviceVersion) {
    auto host = majorVersion(hostVersion);
    return !host.empty() && host == majorVersion(deviceVersion);
}

std::string fridaArchitecture(std::string_view abi) {
    if (abi.find("arm64") != std::string_view::npos) return "arm64";
    if (abi.find("x86_64") != std::string_view::npos) return "x86_64";
    if (abi.find("x86") != std::string_view::npos) return "x86";
    return "arm64";
}

}  // namespace varnel::SetupService
