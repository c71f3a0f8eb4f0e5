#pragma once

// Recorded flows: named sequences of user actions on the app, carried in the probe's
// full sync.

#include "common/JsonCoding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::companion {

// One action of a flow.
struct TessikFlowStep {
    // The kind of action, coded as its raw text ("tap", "swipe", "type_text",
    // "long_press"), matched exactly and case-sensitively.
    class Action {
    public:
        enum Value : std::uint8_t { tap, swipe, typeText, longPress };

        constexpr Action(Value value) : value_(value) {}
        static std::optional<Action> fromRawValue(std::string_view text);
        std::string_view rawValue() const;
        constexpr Value value() const { return value_; }

        constexpr bool operator==(const Action&) const = default;

    private:
        Value value_;
    };

    // A point.
    struct Coordinates {
        double x = 0;
        double y = 0;

        void toJson(json::ObjectWriter& writer) const;
        static Coordinates fromJson(const json::ObjectReader& reader);
    };

    Action action = Action::tap;
    std::string screen;
    std::optional<std::string> label;
    std::optional<std::string> text;
    std::optional<Coordinates> startCoordinates;
    std::optional<Coordinates> endCoordinates;
    std::optional<json::StringMap> extra;

    void toJson(json::ObjectWriter& writer) const;
    static TessikFlowStep fromJson(const json::ObjectReader& reader);
};

// One recorded flow.
struct TessikFlow {
    // The device the flow was recorded on. Nothing fixes the units of the three numbers.
    struct DeviceInfo {
        std::string name;
        std::int64_t screenWidth = 0;
        std::int64_t screenHeight = 0;
        std::int64_t scale = 0;

        void toJson(json::ObjectWriter& writer) const;
        static DeviceInfo fromJson(const json::ObjectReader& reader);
    };

    Uuid id;
    std::string name;
    std::string description;
    std::vector<TessikFlowStep> steps;
    Date recordedAt;
    std::optional<DeviceInfo> device;

    void toJson(json::ObjectWriter& writer) const;
    static TessikFlow fromJson(const json::ObjectReader& reader);
};

}  // namespace tessik::companion

// An action hashes as its raw text.
template <>
struct std::hash<tessik::companion::TessikFlowStep::Action> {
    std::size_t operator()(const tessik::companion::TessikFlowStep::Action& action) const noexcept {
        return std::hash<std::string_view>{}(action.rawValue());
    }
};
