/*
 * Turns backend calls into JSON POST requests and reads the replies without trusting their shape.
 * preCheck() and submitFeedback() build the parameters and go through rpc(), which refuses a bad
 * name, address or parameter value before anything is sent and hands back a body only for a 2xx
 * status. The static readers then decode that body, and checkVersion() compares the decoded
 * versions with the running one. A failure at one step travels up as an empty optional or false.
 */
#include "core/backend/ServerService.h"

#include "common/Text.h"
#include "core/settings/ServiceSettings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#ifndef VARNEL_APP_VERSION
#define VARNEL_APP_VERSION "1.0.0"
#endif

namespace varnel {

using tessik::json::Json;

namespace {

constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

// The name is joined to the URL path without escaping, so a slash, dot or question mark must not
// get through: "../pre_check" and "pre_check?x=1" are both refused.
bool isProcedureName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// An http(s) address with a host and nothing a request line could not carry.
bool isUsableAddress(std::string_view url) {
    std::string_view rest;
    if (url.rfind("https://", 0) == 0) {
        rest = url.substr(8);
    } else if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else {
        return false;
    }
    if (rest.empty() || rest.front() == '/') return false;
    // As unsigned char, bytes from 0x80 up pass; as a negative char they would count as below the
    // space.
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; });
}

// Arrays and bare values are refused along with broken JSON, so callers can look up members
// straight away.
std::optional<Json> jsonObject(std::string_view text) {
    auto json = tessik::json::parse(text);
    if (!json || !json->is_object()) return std::nullopt;
    return std::move(*json);
}

// A member of another type counts as missing: a number 2 gives the fallback, not "2".
std::string textOr(const Json& object, const char* key, const std::string& fallback) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// The readable numbers of a version text, in order.
std::vector<std::int64_t> versionNumbers(std::string_view version) {
    std::vector<std::int64_t> numbers;
    while (true) {
        auto dot = version.find('.');
        auto piece = version.substr(0, dot);
        // One optional sign, then digits only.
        if (!piece.empty() && piece.front() == '+' && piece.substr(1, 1) != "-") piece.remove_prefix(1);
        std::int64_t value = 0;
        // from_chars takes a minus but no plus, which is why one plus is removed first; "+-2"
        // keeps its plus and fails here. A number too large for 64 bits reports an error, and
        // "0-beta" stops before its end, so both are dropped.
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size())
            numbers.push_back(value);
        // Tested after the piece is read, so the last piece, which no dot follows, still counts.
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return numbers;
}

}  // namespace

BackendConfig BackendConfig::from(const ServiceSettings& settings) {
    // The timeout is not listed and keeps its default.
    return {settings.backendURL(), settings.backendAnonKey(), ServerService::buildVersion()};
}

std::string ServerService::buildVersion() { return VARNEL_APP_VERSION; }

// The client is held by reference and must outlive the service.
ServerService::ServerService(BackendConfig config, HttpClient& http, std::string deviceID)
    : config_(std::move(config)), http_(http), deviceID_(std::move(deviceID)) {}

std::optional<std::string> ServerService::rpc(std::string_view procedure, const Json& params) {
    if (config_.baseURL.empty() || !isProcedureName(procedure)) return std::nullopt;
    std::string url = config_.baseURL + "/rest/v1/rpc/" + std::string(procedure);
    // The joined address is checked, not only the base, so it is the very text that will be sent.
    if (!isUsableAddress(url) || !params.is_object()) return std::nullopt;
    HttpRequest request{.method = "POST",
                        .url = std::move(url),
                        .headers = {{"Authorization", "Bearer " + config_.anonKey},
                                    {"apikey", config_.anonKey},
                                    {"Content-Type", "application/json"}},
                        .body = tessik::json::dumpCompact(params),
                        .timeout = config_.timeout,
                        .maxResponseBytes = kMaxReplyBytes};
    auto reply = http_.send(request);
    if (!reply || reply->status < 200 || reply->status > 299) return std::nullopt;
    return std::move(reply->body);
}

std::optional<ServerService::PreCheckResponse> ServerService::decodePreCheck(std::string_view body) {
    auto reply = jsonObject(body);
    if (!reply) return std::nullopt;
    auto data = reply->find("data");
    if (data == reply->end() || !data->is_object()) return std::nullopt;
    // The fallback texts come from the record's own member initialisers, so a changed default
    // there applies here too.
    PreCheckResponse defaults;
    return PreCheckResponse{textOr(*data, "min_version", defaults.minVersion),
                            textOr(*data, "latest_version", defaults.latestVersion),
                            textOr(*data, "update_message", defaults.updateMessage)};
}

bool ServerService::isFeedbackConfirmed(std::string_view body) {
    auto reply = jsonObject(body);
    if (!reply) return false;
    auto ok = reply->find("ok");
    // The type is tested before the value is taken, so the text "true" does not confirm.
    return ok != reply->end() && ok->is_boolean() && ok->get<bool>();
}

std::optional<ServerService::PreCheckResponse> ServerService::preCheck() {
    auto body = rpc("pre_check", Json{{"p_device_id", deviceID_}});
    if (!body) return std::nullopt;
    return decodePreCheck(*body);
}

std::optional<ServerService::VersionCheck> ServerService::checkVersion(const std::string& currentVersion) {
    auto versions = preCheck();
    if (!versions) return std::nullopt;
    return VersionCheck{versions->latestVersion, versions->minVersion, versions->updateMessage,
                        compareVersions(currentVersion, versions->minVersion),
                        compareVersions(currentVersion, versions->latestVersion)};
}

bool ServerService::submitFeedback(const std::string& type, const std::string& message) {
    auto body = rpc("submit_feedback", Json{{"p_device_id", deviceID_},
                                            {"p_type", type},
                                            {"p_message", message},
                                            {"p_app_version", config_.appVersion}});
    return body && isFeedbackConfirmed(*body);
}

// "1.2" is below "1.10" because 2 < 10 as numbers. "1..2" reads as 1, 2, the same as "1.2".
bool ServerService::compareVersions(std::string_view a, std::string_view b) {
    auto left = versionNumbers(a);
    auto right = versionNumbers(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        std::int64_t x = i < left.size() ? left[i] : 0;
        std::int64_t y = i < right.size() ? right[i] : 0;
        if (x != y) return x < y;
    }
    // Equal versions are not lower, so running exactly the minimum version forces no update.
    return false;
}

}  // namespace varnel
