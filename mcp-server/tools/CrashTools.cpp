#include "ToolGroups.h"

#include "ToolText.h"
#include "common/JsonCoding.h"
#include "common/Paths.h"
#include "common/PrivateFolder.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tessik::mcp::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoCrash =
    "No crash log found. The app may not have crashed, or the crash handler was not installed.";
// A crash report is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxReportBytes = 1 << 20;
constexpr std::size_t kMaxFrames = 20;

// Only a name the probe could have written: its prefix, plain characters, ".json".
bool isCrashFileName(const std::string& name) {
    constexpr std::string_view kPrefix = "tessik_crash_", kSuffix = ".json";
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
        return false;
    }
    auto id = std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// The report in a regular file (not a link to elsewhere) of the user's own that no one else
// may write, when it is a JSON object: another account's file is never read as a report.
std::optional<std::string> readReport(const fs::path& path) {
    auto text = readOwnFile(path, kMaxReportBytes);
    if (!text) return std::nullopt;
    auto report = json::parse(*text);
    if (!report || !report.value().is_object()) return std::nullopt;
    return formatCrashReport(report.value());
}

std::string plain(const json::Json& report, const char* key, std::string_view missing = "?") {
    auto found = report.find(key);
    if (found == report.end()) return std::string(missing);
    return found->is_string() ? found->get<std::string>() : found->dump();
}

}  // namespace

std::string formatCrashReport(const json::Json& report) {
    std::vector<std::string> lines{
        "CRASH REPORT",
        fmt::format("Type: {} \u2014 {}", plain(report, "type"), plain(report, "name")),
        "Reason: " + plain(report, "reason"),
        "Screen: " + plain(report, "screen"),
        "Last API: " + plain(report, "lastRequest", "none"),
        "Time: " + plain(report, "timestamp"),
        "",
        "Stack Trace:",
    };
    auto stack = report.find("stack");
    if (stack != report.end() && stack->is_array() &&
        std::all_of(stack->begin(), stack->end(), [](const json::Json& frame) { return frame.is_string(); })) {
        for (std::size_t i = 0; i < std::min(kMaxFrames, stack->size()); ++i) {
            lines.push_back(fmt::format("  {}: {}", i, (*stack)[i].get<std::string>()));
        }
    }
    return joinLines(lines);
}

std::string crashLogIn(const fs::path& folder, const std::optional<std::string>& bundleId) {
    if (bundleId) {
        if (auto report = readReport(folder / crashFileName(*bundleId))) return *report;
    }
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return std::string(kNoCrash);
    std::optional<std::string> last;
    for (const auto& entry : entries) {
        auto name = entry.path().filename().string();
        if (isCrashFileName(name) && (!last || name > *last)) last = name;
    }
    if (!last) return std::string(kNoCrash);
    return readReport(folder / *last).value_or(std::string(kNoCrash));
}

std::string crashLog(const ToolCall& call) { return crashLogIn(tmpDir(), call.bundleId); }

}  // namespace tessik::mcp::tools
