#pragma once

// Records of the test library and the run history: saved test cases with their recorded
// flows, flow summaries fetched from TessikMCP, and finished runs.

#include "core/model/RunOutcome.h"

#include "common/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

struct RecordedFlow {
    struct FlowStep {
        struct Coords {
            double x = 0;
            double y = 0;

            bool operator==(const Coords&) const = default;
            static Coords fromJson(const tessik::json::ObjectReader& reader);
            void toJson(tessik::json::ObjectWriter& writer) const;
        };

        std::string screen;  // empty when the screen has no name
        std::string action;  // "tap", "swipe", ...
        std::optional<std::string> label;
        std::optional<Coords> coordinates;
        std::optional<std::string> text;
        std::optional<tessik::json::StringMap> extra;  // a swipe's "direction"

        bool operator==(const FlowStep&) const = default;
        static FlowStep fromJson(const tessik::json::ObjectReader& reader);
        void toJson(tessik::json::ObjectWriter& writer) const;
    };

    std::vector<FlowStep> steps;
    tessik::Date recordedAt;

    bool operator==(const RecordedFlow&) const = default;
    static RecordedFlow fromJson(const tessik::json::ObjectReader& reader);
    void toJson(tessik::json::ObjectWriter& writer) const;
};

struct SavedTestCase {
    struct TestResult {
        std::int64_t passed = 0;
        std::int64_t total = 0;
        std::int64_t duration = 0;
        tessik::Date date;

        bool operator==(const TestResult&) const = default;
        static TestResult fromJson(const tessik::json::ObjectReader& reader);
        void toJson(tessik::json::ObjectWriter& writer) const;
    };

    tessik::Uuid id;
    std::string name;
    std::string prompt;  // the plan; a run takes the flow and playbook of the case whose prompt equals it
    std::optional<std::string> playbook;
    std::optional<std::string> figmaUrl;
    std::vector<std::string> tags;
    std::optional<RecordedFlow> recordedFlow;
    std::optional<TestResult> lastResult;
    tessik::Date createdAt;

    bool operator==(const SavedTestCase&) const = default;
    static SavedTestCase fromJson(const tessik::json::ObjectReader& reader);
    void toJson(tessik::json::ObjectWriter& writer) const;
};

// A recorded-flow summary fetched from TessikMCP; memory only.
struct TessikFlowRef {
    tessik::Uuid id;
    std::string name;
    std::string description;
    std::int64_t stepCount = 0;
    std::string steps;  // the step lines joined by "\n"

    bool operator==(const TessikFlowRef&) const = default;
};

// One item of the QA checklist fetched from TessikMCP; memory only.
struct TessikQAItem {
    tessik::Uuid id;
    std::string title;
    std::string notes;     // empty when there are none
    std::string priority;  // "NORMAL" or "HIGH"
    std::vector<std::string> endpoints;
    std::string status;  // as the server wrote it: "PASSED", "FAILED", "PENDING", ...

    bool operator==(const TessikQAItem&) const = default;
};

// One finished run in the history.
struct TestRun {
    tessik::Uuid id;
    std::string testName;  // the first 100 characters of the plan
    std::string testPlan;
    tessik::Date date;
    std::int64_t duration = 0;  // whole seconds
    std::int64_t passed = 0;
    std::int64_t failed = 0;
    std::int64_t total = 0;
    std::string model;  // "sonnet" or "opus"
    std::string mode;   // the testing mode's raw value
    std::optional<std::string> bundleId;
    // The agent's own report judged the run failed (stored only when true).
    bool reportFailed = false;
    // How the run ended, as result.json said; absent in records written before it was kept.
    std::optional<RunOutcome> outcome;

    bool operator==(const TestRun&) const = default;
    static TestRun fromJson(const tessik::json::ObjectReader& reader);
    void toJson(tessik::json::ObjectWriter& writer) const;
};

}  // namespace varnel
