#pragma once

// One plain-text log per Claude Code run in the temporary folder, for `tail -f`: a header,
// then one event per line (time stamp, tag, duration or "-", detail, separated by tabs),
// then a footer. Control characters in a detail are written out (tabs aside, and the line
// feeds of the prompt previews), so the log is safe to show in a terminal.
// "varnel-session-latest.log" links to the newest. Never reports failure. Every writer
// takes the lock, so a write never meets a close halfway.

#include "core/platform/PrivateFile.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace varnel {

using SessionConfigValue = std::variant<std::string, bool, std::int64_t>;
using SessionConfig = std::map<std::string, SessionConfigValue>;

class SessionLogger {
public:
    // The process's logger, writing into AppPaths::tmpDir().
    static SessionLogger& shared();

    explicit SessionLogger(std::filesystem::path folder, std::ostream& console);

    // Opens a new log (an open one is closed without footer) and returns its path.
    std::filesystem::path startSession(const std::string& testPlan, const SessionConfig& config);
    // The knowledge base may hold credentials: where a prompt carries it, the preview
    // shows only its length.
    void logPrompt(const std::string& systemPrompt, const std::string& userPrompt,
                   const std::string& knowledgeBase = {});
    void logAgentText(const std::string& text);
    void logToolCall(const std::string& tool, const std::optional<std::string>& input);
    void logToolResult(const std::string& tool, std::int64_t durationMs, const std::optional<std::string>& result);
    void logMetric(const std::string& name, std::int64_t value);
    void logError(const std::string& message, const std::optional<std::string>& detail = std::nullopt);
    void endSession(std::int64_t passed, std::int64_t failed, std::int64_t total, std::int64_t durationSec);
    void writeRaw(const std::string& text, bool addNewline);
    // Keeps what is written (from any thread) until flush(), so the events of the lines an
    // agent wrote at once reach the log in one write instead of one per line. Past a
    // bounded size the held text goes out at once; close and a new session flush first.
    void holdWrites();
    void flush();
    void close();

    bool isOpen() const;
    std::filesystem::path latestLink() const { return folder_ / "varnel-session-latest.log"; }

private:
    void writeEvent(const std::string& tag, const std::string& duration, const std::string& detail);
    void writeLocked(const std::string& text);
    void flushLocked();

    std::filesystem::path folder_;
    std::ostream& console_;
    mutable std::mutex mutex_;
    std::optional<PrivateFile> file_;
    bool holding_ = false;
    std::string held_;
};

// The API key as the log shows it: only its length.
std::string maskedAPIKey(const std::string& key);
// `text` with every occurrence of `knowledgeBase` replaced by its length.
std::string maskKnowledgeBase(const std::string& text, const std::string& knowledgeBase);
// "2026-03-14 09:26:53 +0000"
std::string sessionClockText(double unixSeconds);

}  // namespace varnel
