/*
 * Reads and writes the stored library and history records as JSON, each type through a fromJson
 * and toJson pair that must agree on its keys. Nested records go through the same reader and
 * writer calls as plain values, so a SavedTestCase takes in its RecordedFlow, that its steps, and
 * those their coordinates. A run's outcome takes a path of its own: it is stored as text and
 * converted through the raw values of RunOutcome in both directions.
 */
#include "core/model/LibraryRecords.h"

namespace varnel {

using tessik::json::ObjectReader;
using tessik::json::ObjectWriter;
using tessik::json::StringMap;

RecordedFlow::FlowStep::Coords RecordedFlow::FlowStep::Coords::fromJson(const ObjectReader& reader) {
    // The braces fill the struct by member order, not by key, as in the other readers below.
    // Reordering members of one type in the header without doing the same here would still compile
    // and would swap their values.
    return {reader.required<double>("x"), reader.required<double>("y")};
}

void RecordedFlow::FlowStep::Coords::toJson(ObjectWriter& writer) const { writer.field("x", x).field("y", y); }

RecordedFlow::FlowStep RecordedFlow::FlowStep::fromJson(const ObjectReader& reader) {
    // An unnamed screen has to be stored as an empty string, because a step without the key fails
    // to decode.
    return {reader.required<std::string>("screen"), reader.required<std::string>("action"),
            reader.optional<std::string>("label"),   reader.optional<Coords>("coordinates"),
            reader.optional<std::string>("text"),    reader.optional<StringMap>("extra")};
}

void RecordedFlow::FlowStep::toJson(ObjectWriter& writer) const {
    writer.field("screen", screen)
        .field("action", action)
        .field("label", label)
        .field("coordinates", coordinates)
        .field("text", text)
        .field("extra", extra);
}

RecordedFlow RecordedFlow::fromJson(const ObjectReader& reader) {
    return {reader.required<std::vector<FlowStep>>("steps"), reader.required<tessik::Date>("recordedAt")};
}

void RecordedFlow::toJson(ObjectWriter& writer) const { writer.field("steps", steps).field("recordedAt", recordedAt); }

SavedTestCase::TestResult SavedTestCase::TestResult::fromJson(const ObjectReader& reader) {
    // Three neighbouring integers are told apart by position alone: 3 passed of 5 in 40 must
    // arrive as 3, 5, 40.
    return {reader.required<std::int64_t>("passed"), reader.required<std::int64_t>("total"),
            reader.required<std::int64_t>("duration"), reader.required<tessik::Date>("date")};
}

void SavedTestCase::TestResult::toJson(ObjectWriter& writer) const {
    writer.field("passed", passed).field("total", total).field("duration", duration).field("date", date);
}

SavedTestCase SavedTestCase::fromJson(const ObjectReader& reader) {
    // The tags key must be present even for a case without tags, as an empty list; the playbook,
    // link, flow and last result may be left out.
    return {reader.required<tessik::Uuid>("id"),
            reader.required<std::string>("name"),
            reader.required<std::string>("prompt"),
            reader.optional<std::string>("playbook"),
            reader.optional<std::string>("figmaUrl"),
            reader.required<std::vector<std::string>>("tags"),
            reader.optional<RecordedFlow>("recordedFlow"),
            reader.optional<TestResult>("lastResult"),
            reader.required<tessik::Date>("createdAt")};
}

void SavedTestCase::toJson(ObjectWriter& writer) const {
    writer.field("id", id)
        .field("name", name)
        .field("prompt", prompt)
        .field("playbook", playbook)
        .field("figmaUrl", figmaUrl)
        .field("tags", tags)
        .field("recordedFlow", recordedFlow)
        .field("lastResult", lastResult)
        .field("createdAt", createdAt);
}

namespace {
// A text we do not know fails the record, as a mistyped value does: read as absent, it would
// let the counts call a run that did not pass a pass.
std::optional<RunOutcome> outcomeOf(const ObjectReader& reader) {
    auto text = reader.optional<std::string>("outcome");
    if (!text) return std::nullopt;
    // Matching is exact: "no_tests" gives noTests, while "noTests" or "Pass" throws, and the error
    // leaves through TestRun::fromJson.
    auto outcome = runOutcomeFromRaw(*text);
    if (!outcome) throw tessik::json::DecodeError("outcome", "unknown value \"" + *text + "\"");
    return outcome;
}
}  // namespace

TestRun TestRun::fromJson(const ObjectReader& reader) {
    // A record without reportFailed reads as false, which mirrors how toJson treats the flag.
    return {reader.required<tessik::Uuid>("id"),
            reader.required<std::string>("testName"),
            reader.required<std::string>("testPlan"),
            reader.required<tessik::Date>("date"),
            reader.required<std::int64_t>("duration"),
            reader.required<std::int64_t>("passed"),
            reader.required<std::int64_t>("failed"),
            reader.required<std::int64_t>("total"),
            reader.required<std::string>("model"),
            reader.required<std::string>("mode"),
            reader.optional<std::string>("bundleId"),
            reader.optional<bool>("reportFailed").value_or(false),
            outcomeOf(reader)};
}

void TestRun::toJson(ObjectWriter& writer) const {
    // A false reportFailed is passed as an empty optional, so that only true is stored. The
    // outcome is passed as its raw text, the form outcomeOf reads back.
    writer.field("id", id)
        .field("testName", testName)
        .field("testPlan", testPlan)
        .field("date", date)
        .field("duration", duration)
        .field("passed", passed)
        .field("failed", failed)
        .field("total", total)
        .field("model", model)
        .field("mode", mode)
        .field("bundleId", bundleId)
        .field("reportFailed", reportFailed ? std::optional<bool>(true) : std::nullopt)
        .field("outcome", outcome ? std::optional<std::string>(rawValue(*outcome)) : std::nullopt);
}

}  // namespace varnel
