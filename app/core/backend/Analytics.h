#pragma once

// Usage signals: handed to the analytics service's client and mirrored one JSON line each
// in ~/.varnel/analytics.jsonl. Whether anything is sent is decided once, by `start`: off
// at start means nothing is sent or written for the whole process. Switching analytics off
// later stops at once (`stop`); switching it on waits for the next start.

#include "core/platform/Signal.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace varnel {

using SignalProperties = std::map<std::string, std::string>;

// The analytics service's SDK: configured and started once, then told signals, fire and forget.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;
    virtual void configure(const std::string& appId) = 0;
    virtual void start() = 0;
    virtual void send(const std::string& name, const SignalProperties& properties) = 0;
};

// Sends nothing anywhere: the default until a service is wired in.
class NoopAnalyticsClient final : public AnalyticsClient {
public:
    void configure(const std::string&) override {}
    void start() override {}
    void send(const std::string&, const SignalProperties&) override {}
};

class Analytics {
public:
    struct Config {
        std::filesystem::path mirrorFile;  // ~/.varnel/analytics.jsonl
        std::string appId;
        std::string appVersion = "1.0";
        std::string osVersion;
    };
    // The mirror in ~/.varnel, the build's version, the system's version from /etc/os-release;
    // `appId` is the service's identifier of the application (ServiceSettings::analyticsAppId).
    static Config defaultConfig(std::string appId);

    Analytics(AnalyticsClient& client, Config config);

    // Once per process; a second call changes nothing.
    void start(bool enabled);
    bool isInitialized() const { return initialized_; }
    // Nothing more is sent or written for the rest of the process.
    void stop() { initialized_ = false; }

    void track(const std::string& name, SignalProperties properties = {});
    void trackTestStarted(const std::string& mode, const std::string& model, bool tessikAvailable);
    void trackTestCompleted(std::int64_t passed, std::int64_t total, std::int64_t durationSeconds);

    static std::string durationBucket(std::int64_t durationSeconds);

private:
    void writeLocal(const std::string& name, const SignalProperties& properties);

    AnalyticsClient& client_;
    Config config_;
    bool started_ = false;
    std::atomic<bool> initialized_ = false;
};

class UserSettings;
// Stops `analytics` the moment the user switches usage analytics off, for as long as the
// returned connection is held; it must end before either goes.
ScopedConnection stopAnalyticsOnOptOut(UserSettings& settings, Analytics& analytics);

// PRETTY_NAME of an os-release file (read with a size bound), else "Linux".
std::string osVersionText(const std::filesystem::path& osRelease = "/etc/os-release");

}  // namespace varnel
