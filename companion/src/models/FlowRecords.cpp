/*
 * Converts recorded flows to and from JSON. A TessikFlow holds a list of steps and an optional
 * device, and a step may hold start and end coordinates; each of these records has its own pair of
 * functions. A step's action is kept as an enum value and has a raw text, with one table serving
 * both directions.
 */
#include "companion/models/FlowRecords.h"

#include <array>
#include <utility>

namespace tessik::companion {

namespace {

// An action added to the enum needs a row here; without it fromRawValue cannot produce it and
// rawValue returns empty text. The raw text need not match the enumerator, as typeText and
// "type_text" show.
constexpr std::array<std::pair<TessikFlowStep::Action::Value, std::string_view>, 4> kActionTexts{{
    {TessikFlowStep::Action::tap, "tap"},
    {TessikFlowStep::Action::swipe, "swipe"},
    {TessikFlowStep::Action::typeText, "type_text"},
    {TessikFlowStep::Action::longPress, "long_press"},
}};

}  // namespace

std::optional<TessikFlowStep::Action> TessikFlowStep::Action::fromRawValue(std::string_view text) {
    // The match is exact and case-sensitive: "long_press" gives longPress, while "longPress" and
    // "Tap" give nullopt.
    for (const auto& [value, raw] : kActionTexts)
        if (raw == text) return Action(value);
    return std::nullopt;
}

std::string_view TessikFlowStep::Action::rawValue() const {
    for (const auto& [value, raw] : kActionTexts)
        if (value == value_) return raw;
    // Reached only for a value that has no row in the table.
    return {};
}

void TessikFlowStep::Coordinates::toJson(json::ObjectWriter& writer) const { writer.field("x", x).field("y", y); }

TessikFlowStep::Coordinates TessikFlowStep::Coordinates::fromJson(const json::ObjectReader& reader) {
    // Both numbers are required, so a point with only one of them does not count as coordinates.
    return {.x = reader.required<double>("x"), .y = reader.required<double>("y")};
}

void TessikFlowStep::toJson(json::ObjectWriter& writer) const {
    writer.field("action", action)
        .field("screen", screen)
        .field("label", label)
        .field("text", text)
        .field("startCoordinates", startCoordinates)
        .field("endCoordinates", endCoordinates)
        .field("extra", extra);
}

TessikFlowStep TessikFlowStep::fromJson(const json::ObjectReader& reader) {
    // Only action and screen are required, whatever the action is. Nothing here ties the optional
    // fields to the action, so a swipe may arrive without endCoordinates, and code that plays a
    // step has to test for the fields it needs.
    return {
        .action = reader.required<Action>("action"),
        .screen = reader.required<std::string>("screen"),
        .label = reader.optional<std::string>("label"),
        .text = reader.optional<std::string>("text"),
        .startCoordinates = reader.optional<Coordinates>("startCoordinates"),
        .endCoordinates = reader.optional<Coordinates>("endCoordinates"),
        .extra = reader.optional<json::StringMap>("extra"),
    };
}

void TessikFlow::DeviceInfo::toJson(json::ObjectWriter& writer) const {
    writer.field("name", name).field("screenWidth", screenWidth).field("screenHeight", screenHeight).field("scale", scale);
}

TessikFlow::DeviceInfo TessikFlow::DeviceInfo::fromJson(const json::ObjectReader& reader) {
    // The screen size and scale are whole numbers, unlike the coordinates of a step, which are
    // doubles.
    return {
        .name = reader.required<std::string>("name"),
        .screenWidth = reader.required<std::int64_t>("screenWidth"),
        .screenHeight = reader.required<std::int64_t>("screenHeight"),
        .scale = reader.required<std::int64_t>("scale"),
    };
}

void TessikFlow::toJson(json::ObjectWriter& writer) const {
    writer.field("id", id)
        .field("name", name)
        .field("description", description)
        .field("steps", steps)
        .field("recordedAt", recordedAt)
        .field("device", device);
}

TessikFlow TessikFlow::fromJson(const json::ObjectReader& reader) {
    // The device may be missing from a flow, but one that is present needs all four of its fields.
    return {
        .id = reader.required<Uuid>("id"),
        .name = reader.required<std::string>("name"),
        .description = reader.required<std::string>("description"),
        .steps = reader.required<std::vector<TessikFlowStep>>("steps"),
        .recordedAt = reader.required<Date>("recordedAt"),
        .device = reader.optional<DeviceInfo>("device"),
    };
}

}  // namespace tessik::companion
