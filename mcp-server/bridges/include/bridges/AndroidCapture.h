#pragma once

// The Android side of TessikMCP. There is no probe on Android: the capture script
// (tessik-bridge.py) keeps what it captured in ~/.varnel/android-capture.json, takes one
// command at a time from ~/.varnel/android-commands.json, and the screen comes from a
// UI Automator dump read back through adb.

#include "bridges/Clock.h"
#include "bridges/CommandRunner.h"
#include "common/JsonCoding.h"
#include "common/Result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace tessik::bridges {

struct AndroidCaptureSettings {
    std::filesystem::path homeDirectory;  // HOME; the capture files and an Android SDK live under it
    std::string androidHome;              // ANDROID_HOME: an Android SDK searched for adb
    std::string searchPath;               // PATH: searched for adb after the SDK folders
    std::chrono::milliseconds commandTimeout{30'000};  // each adb call of a screen dump
    // How long readPrefs gives the script before reading its answer.
    std::chrono::milliseconds prefsWait{1'000};
    // How long a new command waits for the script to take the previous one; a command
    // older than this has no reader and is replaced.
    std::chrono::milliseconds commandHandOverWait{3'000};
    std::chrono::milliseconds commandPollInterval{50};
    std::chrono::milliseconds screenCacheLifetime{3'000};

    // HOME, ANDROID_HOME and PATH from the environment and the production waits.
    static AndroidCaptureSettings fromEnvironment();
};

class AndroidCapture {
public:
    AndroidCapture(CommandRunner& runner, const Clock& clock, AndroidCaptureSettings settings);

    std::filesystem::path capturePath() const;   // HOME/.varnel/android-capture.json
    std::filesystem::path commandsPath() const;  // HOME/.varnel/android-commands.json
    // The SDK folders' platform-tools/adb (~/Library/Android/sdk, $ANDROID_HOME,
    // ~/Android/Sdk), else adb on PATH, else ~/Library/Android/sdk's.
    std::filesystem::path adbPath() const;

    // --- Reports from the capture file, read afresh on every call ---

    // The script is attached and has written within the last 30 seconds (a file without
    // a timestamp counts as fresh while it says connected).
    bool isActive() const;
    // "Android bridge: CONNECTED" with package and counts, or how to start the script.
    std::string status() const;
    // The last `limit` requests whose URL contains `urlFilter` (all when absent or empty).
    std::string networkLogs(std::int64_t limit, const std::optional<std::string>& urlFilter) const;
    // One request by exact id, else the last whose URL contains `id`.
    std::string requestDetail(const std::string& id) const;
    // The last `limit` log lines of exactly `level` (all when absent or empty).
    std::string appLogs(std::int64_t limit, const std::optional<std::string>& level) const;
    // "PASS: ..." when a request's URL contains `urlPattern` (and the method matches,
    // case-insensitively; "*" matches any), else "FAIL: ...".
    std::string assertRequest(const std::string& urlPattern, const std::optional<std::string>& method) const;

    // --- Commands for the capture script ---

    // Writes one command object atomically. Waits for the script to take the previous
    // command first, so none is lost while it runs; one still there after the wait is
    // replaced and logged. An Error when the file cannot be written.
    Result<void> writeCommand(const json::Json& command);
    // "Mock rule removed: <id>", or the reason the command could not be written. While
    // the capture script is not active (isActive()) nothing is written and the answer
    // says the rule was not removed.
    std::string removeMockRule(const std::string& id);
    // Builds the mock rule from the tool's arguments (rule_id, url_pattern, method,
    // status_code, response_body, response_headers) and sends it; answers
    // "Mock rule added: <method> *<pattern>* → <status>". While the capture script is not
    // active nothing is written and the answer says the rule was not added.
    std::string addMockRule(const json::Json& arguments);
    // Asks the script to read the shared preferences, waits for it, and lists the entries
    // the capture file then holds.
    std::string readPrefs(const std::optional<std::string>& prefsName);

    // --- Screen ---

    // The device's view hierarchy as one line per labelled element, kept for three
    // seconds whatever the serial; kDumpFailed when adb fails, "Error: invalid
    // androidSerial" for a malformed serial. isScreenDump() tells a dump from these.
    std::string screenHTML(const std::optional<std::string>& serial);
    static constexpr std::string_view kDumpFailed = "Failed to dump UI hierarchy";
    static bool isScreenDump(std::string_view answer);
    // Forgets the kept screen (after a tap or swipe changed it).
    void invalidateScreenCache();

private:
    struct CachedScreen {
        std::string html;
        Clock::TimePoint storedAt;
    };

    std::optional<std::string> runAdb(const std::optional<std::string>& serial, std::vector<std::string> arguments);

    CommandRunner& runner_;
    const Clock& clock_;
    AndroidCaptureSettings settings_;
    std::mutex cacheMutex_;
    std::optional<CachedScreen> cachedScreen_;
    std::uint64_t screenGeneration_ = 0;  // counts invalidations
    std::mutex commandsMutex_;  // one writer of the commands file at a time
};

}  // namespace tessik::bridges
