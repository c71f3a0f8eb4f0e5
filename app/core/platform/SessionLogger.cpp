#include "core/platform/SessionLogger.h"

#include "common/Characters.h"
#include "common/QuotedText.h"
#include "common/Date.h"
#include "core/platform/AppPaths.h"
#include "core/platform/ConsoleLine.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <ctime>
#include <iostream>

namespace varnel {

namespace {

constexpr std::size_t kHeldBytes = 64 * 1024;  // held writes past this go out at once
constexpr char kRule[] = "# ============================================================";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string oneLine(const std::string& text) { return replaced(text, "\n", " "); }

std::size_t characterCount(const std::string& text) { return tessik::splitCharacters(text).size(); }

// One event: its time stamp, tag, duration and detail. The detail's control characters are
// written out, tabs and line feeds aside (the events that keep line feeds keep them), so a
// plan from a link can neither end a line early nor drive the terminal of a `tail -f`.
std::string eventLine(std::string_view tag, std::string_view duration, std::string_view detail) {
    auto line = tessik::Date::now().toIso8601(tessik::Date::Fraction::Milliseconds);
    line.append("\t").append(tag).append("\t").append(duration).append("\t");
    return line + tessik::withControlsEscaped(detail, tessik::LineFeeds::kept) + "\n";
}

std::string configJson(const SessionConfig& config) {
    nlohmann::json object = nlohmann::json::object();  // std::map: keys come out sorted
    for (const auto& entry : config) {
        const auto& key = entry.first;
        if (key == "anthropicAPIKey") {
            if (auto text = std::get_if<std::string>(&entry.second)) object[key] = maskedAPIKey(*text);
            continue;
        }
        std::visit([&](const auto& v) { object[key] = v; }, entry.second);
    }
    // Slashes escaped, as the platform's serialiser writes them.
    return replaced(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "/", "\\/");
}

}  // namespace

std::string maskedAPIKey(const std::string& key) {
    if (key.empty()) return key;
    return "sk-ant-...(" + std::to_string(characterCount(key)) + " chars)";
}

std::string maskKnowledgeBase(const std::string& text, const std::string& knowledgeBase) {
    if (knowledgeBase.empty()) return text;
    return replaced(text, knowledgeBase, "[knowledge base](" + std::to_string(characterCount(knowledgeBase)) + " chars)");
}

std::string sessionClockText(double unixSeconds) {
    std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

SessionLogger& SessionLogger::shared() {
    static SessionLogger logger(AppPaths::tmpDir(), std::cout);
    return logger;
}

SessionLogger::SessionLogger(std::filesystem::path folder, std::ostream& console)
    : folder_(std::move(folder)), console_(console) {}

std::filesystem::path SessionLogger::startSession(const std::string& testPlan, const SessionConfig& config) {
    std::lock_guard lock(mutex_);
    flushLocked();
    file_.reset();
    auto now = tessik::Date::now();
    auto stamp = replaced(replaced(now.toIso8601(tessik::Date::Fraction::Milliseconds), ":", "-"), ".", "-");
    auto path = folder_ / ("varnel-session-" + stamp + ".log");
    file_.emplace(path, PrivateFile::Open::replacing);
    replaceSymlink(latestLink(), path);
    auto pid = std::to_string(::getpid());
    writeLocked(std::string("# Varnel Session Log\n# Path: ") + path.string() + "\n# Session started: " +
                sessionClockText(now.unixSeconds()) + "\n# Process PID: " + pid + "\n" + kRule + "\n");
    auto event = [&](const char* tag, const std::string& detail) { writeLocked(eventLine(tag, "-", detail)); };
    event("SESSION_START", "pid=" + pid);
    event("TEST_PLAN", tessik::firstCharacters(replaced(testPlan, "\n", " \\n "), 500));
    event("CONFIG", tessik::firstCharacters(configJson(config), 1000));
    printLine(console_, "[Varnel] Session log: ", path.string(), "\n[Varnel] Tail live: tail -f ",
              latestLink().string());
    return path;
}

void SessionLogger::logPrompt(const std::string& systemPrompt, const std::string& userPrompt,
                              const std::string& knowledgeBase) {
    auto preview = [&](const std::string& prompt, std::size_t count) {
        auto masked = maskKnowledgeBase(prompt, knowledgeBase);
        return "length=" + std::to_string(characterCount(masked)) +
               " preview=" + tessik::firstCharacters(masked, count);
    };
    writeEvent("SYSTEM_PROMPT", "-", preview(systemPrompt, 300));
    writeEvent("USER_PROMPT", "-", preview(userPrompt, 500));
}

void SessionLogger::logAgentText(const std::string& text) {
    writeEvent("AGENT_TEXT", "-", tessik::firstCharacters(oneLine(text), 400));
}

void SessionLogger::logToolCall(const std::string& tool, const std::optional<std::string>& input) {
    writeEvent("TOOL_CALL", "-", "tool=" + tool + " input=" + tessik::firstCharacters(oneLine(input.value_or("")), 300));
}

void SessionLogger::logToolResult(const std::string& tool, std::int64_t durationMs,
                                  const std::optional<std::string>& result) {
    writeEvent("TOOL_RESULT", std::to_string(durationMs),
               "tool=" + tool + " result=" + tessik::firstCharacters(oneLine(result.value_or("")), 300));
}

void SessionLogger::logMetric(const std::string& name, std::int64_t value) {
    writeEvent("METRIC", "-", name + "=" + std::to_string(value));
}

void SessionLogger::logError(const std::string& message, const std::optional<std::string>& detail) {
    auto text = detail ? message + " \u2014 " + *detail : message;
    writeEvent("ERROR", "-", tessik::firstCharacters(oneLine(text), 500));
}

void SessionLogger::endSession(std::int64_t passed, std::int64_t failed, std::int64_t total, std::int64_t durationSec) {
    writeEvent("SESSION_END", "-",
               "passed=" + std::to_string(passed) + " failed=" + std::to_string(failed) +
                   " total=" + std::to_string(total) + " duration=" + std::to_string(durationSec) + "s");
    writeRaw(kRule, true);
    writeRaw("# Session ended: " + sessionClockText(tessik::Date::now().unixSeconds()), true);
    close();
}

void SessionLogger::writeRaw(const std::string& text, bool addNewline) {
    std::lock_guard lock(mutex_);
    writeLocked(addNewline ? text + "\n" : text);
}

void SessionLogger::holdWrites() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void SessionLogger::flush() {
    std::lock_guard lock(mutex_);
    flushLocked();
}

void SessionLogger::close() {
    std::lock_guard lock(mutex_);
    flushLocked();
    file_.reset();
}

bool SessionLogger::isOpen() const {
    std::lock_guard lock(mutex_);
    return file_ && file_->isOpen();
}

void SessionLogger::writeEvent(const std::string& tag, const std::string& duration, const std::string& detail) {
    writeRaw(eventLine(tag, duration, detail), false);
}

void SessionLogger::writeLocked(const std::string& text) {
    if (!file_) return;
    if (!holding_) {
        file_->write(text);
        return;
    }
    held_ += text;
    if (held_.size() >= kHeldBytes) {
        file_->write(held_);
        held_.clear();
    }
}

void SessionLogger::flushLocked() {
    holding_ = false;
    if (file_ && !held_.empty()) file_->write(held_);
    held_.clear();
}

}  // namespace varnel
