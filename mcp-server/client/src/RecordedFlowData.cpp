/*
 * Writes recorded flows, their steps and the steps' coordinates to JSON and reads them back. The
 * reading and writing halves share key strings by spelling alone, so a key changed in one must be
 * changed in the other.
 */
#include "client/RecordedFlowData.h"

namespace tessik::client {

using Step = RecordedFlowData::FlowStepData;

void Step::Coords::toJson(json::ObjectWriter& writer) const { writer.field("x", x).field("y", y); }

Step::Coords Step::Coords::fromJson(const json::ObjectReader& reader) {
    // Braced initialisers run in order, so when both numbers are missing the error names x.
    return {.x = reader.required<double>("x"), .y = reader.required<double>("y")};
}

void Step::toJson(json::ObjectWriter& writer) const {
    writer.field("action", action)
        .field("screen", screen)
        .field("label", label)
        .field("text", text)
        .field("startCoordinates", startCoordinates)
        .field("endCoordinates", endCoordinates)
        .field("extra", extra);
}

// A misspelt key among the optional ones reads as no value without an error; a missing action or
// screen throws.
Step Step::fromJson(const json::ObjectReader& reader) {
    return {
        .action = reader.required<std::string>("action"),
        .screen = reader.required<std::string>("screen"),
        .label = reader.optional<std::string>("label"),
        .text = reader.optional<std::string>("text"),
        .startCoordinates = reader.optional<Coords>("startCoordinates"),
        .endCoordinates = reader.optional<Coords>("endCoordinates"),
        .extra = reader.optional<json::StringMap>("extra"),
    };
}

void RecordedFlowData::toJson(json::ObjectWriter& writer) const {
    writer.field("id", id)
        .field("name", name)
        .field("description", description)
        .field("recordedAt", recordedAt)
        .field("steps", steps);
}

RecordedFlowData RecordedFlowData::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<Uuid>("id"),
        .name = reader.required<std::string>("name"),
        .description = reader.optional<std::string>("description"),
        .recordedAt = reader.required<Date>("recordedAt"),
        .steps = reader.required<std::vector<FlowStepData>>("steps"),
    };
}

}  // namespace tessik::client
