#include "bridges/AndroidCapture.h"

#include "CaptureFile.h"
#include "Log.h"
#include "common/Lines.h"
#include "common/Text.h"
#include "common/Uuid.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace tessik::bridges {
namespace {

using capture::Json;

constexpr std::size_t kPreferenceLines = 50;

Result<void> writeFileAtomically(const std::filesystem::path& target, const std::string& content) {
    auto temporary = target;
    temporary += ".tmp-" + Uuid::random().toString();
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Error{"write", std::strerror(errno)};
    std::size_t written = 0;
    while (written < content.size()) {
        ssize_t count = ::write(fd, content.data() + written, content.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            std::string reason = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return Error{"write", reason};
        }
        written += static_cast<std::size_t>(count);
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return Error{"write", reason};
    }
    return {};
}

// How long ago the file was written; none when there is no file.
std::optional<std::filesystem::file_time_type::duration> fileAge(const std::filesystem::path& path) {
    std::error_code error;
    auto written = std::filesystem::last_write_time(path, error);
    if (error) {
        // A link or something else in the way still counts as there, written long ago.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            return std::filesystem::file_time_type::duration::max();
        return std::nullopt;
    }
    return std::max(std::filesystem::file_time_type::clock::now() - written, std::filesystem::file_time_type::duration{});
}

std::string commandFailure(const Error& error) {
    return "Error: could not send the command to the Android capture script: " + error.message;
}

std::string preferencesReport(const std::optional<Json>& file) {
    auto entries = file ? capture::objectArray(*file, "prefsEntries") : std::nullopt;
    if (!entries) return "No SharedPreferences data. Ensure tessik-bridge.py is running.";
    if (entries->empty()) return "No SharedPreferences entries found.";

    std::vector<std::string> lines{fmt::format("SharedPreferences ({} entries):", entries->size())};
    for (std::size_t i = 0; i < entries->size() && i < kPreferenceLines; ++i) {
        const auto& entry = (*entries)[i];
        lines.push_back(fmt::format("  [{}] {} = {} ({})", capture::text(entry, "prefsFile").value_or("?"),
                                    capture::text(entry, "key").value_or("?"), capture::text(entry, "value").value_or("?"),
                                    capture::text(entry, "type").value_or("?")));
    }
    if (entries->size() > kPreferenceLines)
        lines.push_back(fmt::format("  ... and {} more", entries->size() - kPreferenceLines));
    return joinLines(lines);
}

}  // namespace

Result<void> AndroidCapture::writeCommand(const json::Json& command) {
    std::string content;
    try {
        content = command.dump();
    } catch (const std::exception& error) {
        return Error{"encode", error.what()};
    }

    std::lock_guard lock(commandsMutex_);
    auto target = commandsPath();
    std::error_code ignored;
    std::filesystem::create_directories(target.parent_path(), ignored);

    // The file holds one command; the script removes it once taken. Replacing one it has
    // not taken yet would lose it, so give the script a moment first. A command older than
    // that has no reader (left from an earlier session, or the script is not running) and
    // must not block every later one: it is replaced.
    auto waitUntil = std::chrono::steady_clock::now() + settings_.commandHandOverWait;
    while (auto age = fileAge(target)) {
        if (*age >= settings_.commandHandOverWait || std::chrono::steady_clock::now() >= waitUntil) {
            logLine("Replacing an Android command that nobody took: " + target.string());
            break;
        }
        std::this_thread::sleep_for(settings_.commandPollInterval);
    }
    return writeFileAtomically(target, content);
}

namespace {

// A rule command nobody takes changes nothing: without the script the answer says so.
std::string noScript(std::string_view what) {
    return fmt::format("{}: the Android capture script is not running.\nRun: python3 tessik-bridge.py <package> --serial <serial>",
                       what);
}

}  // namespace

std::string AndroidCapture::removeMockRule(const std::string& id) {
    if (!isActive()) return noScript("Mock rule not removed");
    auto written = writeCommand(Json{{"action", "remove_mock_rule"}, {"ruleId", id}});
    if (!written) return commandFailure(written.error());
    return "Mock rule removed: " + id;
}

std::string AndroidCapture::addMockRule(const json::Json& arguments) {
    if (!isActive()) return noScript("Mock rule not added");
    auto method = capture::text(arguments, "method").value_or("*");
    auto urlPattern = capture::text(arguments, "url_pattern").value_or("");
    auto statusCode = capture::integer(arguments, "status_code").value_or(200);
    auto headers = capture::textMap(arguments, "response_headers")
                       .value_or(std::map<std::string, std::string>{{"Content-Type", "application/json"}});
    Json rule{
        // A fresh id for every rule: two rules added in one second must not share one.
        {"id", capture::text(arguments, "rule_id").value_or("mock-" + Uuid::random().toString())},
        {"urlPattern", urlPattern},
        {"method", method},
        {"statusCode", statusCode},
        {"responseBody", capture::text(arguments, "response_body").value_or("{}")},
        {"responseHeaders", headers},
        {"enabled", true},
    };
    auto written = writeCommand(Json{{"action", "add_mock_rule"}, {"rule", std::move(rule)}});
    if (!written) return commandFailure(written.error());
    return fmt::format("Mock rule added: {} *{}* → {}", method, urlPattern, statusCode);
}

std::string AndroidCapture::readPrefs(const std::optional<std::string>& prefsName) {
    Json command{{"action", "read_prefs"}};
    if (prefsName) command["prefsName"] = *prefsName;
    auto written = writeCommand(command);
    if (!written) return commandFailure(written.error());
    // Nothing confirms the read: the script's answer lands in the capture file.
    std::this_thread::sleep_for(settings_.prefsWait);
    return preferencesReport(capture::readObject(capturePath()));
}

}  // namespace tessik::bridges
