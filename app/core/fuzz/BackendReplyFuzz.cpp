// The backend's reply bodies as the version check and the feedback sheet read them, and the
// version texts the version check compares.
#include "core/backend/ServerService.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    if (auto versions = varnel::ServerService::decodePreCheck(body)) {
        (void)varnel::ServerService::compareVersions(versions->minVersion, versions->latestVersion);
    }
    (void)varnel::ServerService::isFeedbackConfirmed(body);
    (void)varnel::ServerService::compareVersions(body, body.substr(size / 2));
    return 0;
}
