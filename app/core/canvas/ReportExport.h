#pragma once

// The run's report as a Markdown file: a fixed header (date, mode, model, duration), a rule,
// then the final report text as the debrief shows it. Written whole or not at all.

#include "common/Date.h"
#include "common/Result.h"
#include "core/settings/SettingsTypes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::ReportExport {

inline constexpr char kNoReportText[] = "No report found.";
// The one kind of file the save panel offers.
inline constexpr char kMarkdownSuffix[] = "md";

// The locale's medium date and medium time, with seconds ("Mar 7, 2026, 2:05:09 PM" in en_US). An empty locale
// or time zone means the user's.
std::string headerDate(tessik::Date date, const std::string& locale = {}, const std::string& timeZone = {});

struct Header {
    std::string date;  // as headerDate gives it
    TestingMode mode = TestingMode::simulatorOnly;
    AgentModel model = AgentModel::sonnet;
    std::int64_t durationSeconds = 0;
};

// The file's text, line feeds only and no final line break; "No report found." without a report.
std::string buildReportMarkdown(const Header& header, const std::optional<std::string>& reportText);

// "varnel-report-YYYY-MM-DD.md" with the UTC calendar date of `now`.
std::string suggestedReportName(tessik::Date now);

// The save panel allows Markdown files only: a name without ".md" gets it.
std::filesystem::path markdownPath(std::filesystem::path path);

// Replaces `path` atomically in UTF-8; an error names why, and no partial file is left. A
// folder that is gone is not made again.
tessik::Result<void> writeReport(const std::filesystem::path& path, std::string_view text);

}  // namespace varnel::ReportExport
