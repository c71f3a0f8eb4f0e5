#pragma once

// The agent's structured final report, found after "REPORT_JSON:" in its final text.
// Decoded strictly (never encoded): a missing required key or a mistyped value fails the
// whole report; unknown keys are ignored.

#include "common/JsonCoding.h"

#include <optional>
#include <string>
#include <vector>

namespace varnel {

struct ReportStep {
    std::string description;
    std::string status;  // as the agent wrote it
    std::optional<std::string> details;

    static ReportStep fromJson(const tessik::json::ObjectReader& reader);
};

struct ReportBug {
    std::string title;
    std::string severity;
    std::string description;
    std::optional<std::string> file;
    std::optional<std::int64_t> line;

    static ReportBug fromJson(const tessik::json::ObjectReader& reader);
};

struct TestReport {
    std::string status;
    std::string summary;
    std::vector<ReportStep> steps;
    std::optional<std::vector<ReportBug>> bugs;

    // The status says "pass", "passed" or "success" in any letter case; anything else is a
    // failed run. The one reading of an agent's verdict: the debrief, result.json, the sound.
    bool passed() const;

    static TestReport fromJson(const tessik::json::ObjectReader& reader);

    // The report in `text` (one JSON object), or the decoding error naming the failing key.
    static tessik::Result<TestReport> decode(std::string_view text);
};

}  // namespace varnel
