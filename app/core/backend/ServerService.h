#pragma once

// The client of the maker's backend: the version check at start and the feedback sheet.
// Every call is one remote procedure (POST <base>/rest/v1/rpc/<name>, 10 s) and every
// failure is a quiet "no answer": nothing here throws, logs or shows anything, and the key
// is never written anywhere. No backend configured (empty base address): no request at all.
// The calls block, so they run on a worker.

#include "core/platform/HttpClient.h"

#include "common/JsonCoding.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

class ServiceSettings;

struct BackendConfig {
    std::string baseURL;  // scheme and host; empty: no backend
    std::string anonKey;  // the backend's key for anonymous callers
    std::string appVersion;
    std::chrono::milliseconds timeout{10000};

    // From the service settings (read on the main thread) and the build's version.
    static BackendConfig from(const ServiceSettings& settings);
};

class ServerService {
public:
    struct PreCheckResponse {
        std::string minVersion = "0.0.0";     // "min_version"
        std::string latestVersion = "1.0.0";  // "latest_version"
        std::string updateMessage;            // "update_message"

        bool operator==(const PreCheckResponse&) const = default;
    };
    struct VersionCheck {
        std::string latestVersion;
        std::string minVersion;
        std::string updateMessage;
        bool forceUpdate = false;      // the running version is below minVersion
        bool recommendUpdate = false;  // the running version is below latestVersion

        bool operator==(const VersionCheck&) const = default;
    };

    // The version this build carries ("1.0.0" unless the build sets VARNEL_APP_VERSION).
    static std::string buildVersion();

    // `deviceID` is DeviceIdentity::identifier of the source worked out at start.
    ServerService(BackendConfig config, HttpClient& http, std::string deviceID);

    std::optional<VersionCheck> checkVersion(const std::string& currentVersion);
    // True only when the backend confirmed with {"ok": true}.
    bool submitFeedback(const std::string& type, const std::string& message);
    std::optional<PreCheckResponse> preCheck();
    // The reply body of a 2xx answer; nothing for a name outside [a-z_]+, no backend, an
    // invalid address, a transport failure or any other status.
    std::optional<std::string> rpc(std::string_view procedure, const tessik::json::Json& params);

    const std::string& deviceID() const { return deviceID_; }

    // The readers of the replies: a JSON object whose "data" object gives the pre-check
    // record (each member text or its default); a JSON object with "ok" true.
    static std::optional<PreCheckResponse> decodePreCheck(std::string_view body);
    static bool isFeedbackConfirmed(std::string_view body);
    // True when `a` is a lower version than `b`: numeric pieces between dots, compared in
    // order, a missing piece counting as 0; empty and unreadable pieces are dropped.
    static bool compareVersions(std::string_view a, std::string_view b);

private:
    BackendConfig config_;
    HttpClient& http_;
    std::string deviceID_;
};

}  // namespace varnel
