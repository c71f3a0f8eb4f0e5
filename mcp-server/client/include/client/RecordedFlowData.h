#pragma once

// The client's reading of the recorded flows inside the probe's full sync. Looser than the
// probe's own record: the action stays text and the description may be missing.

#include "common/JsonCoding.h"

#include <optional>
#include <string>
#include <vector>

namespace tessik::client {

// One flow of user gestures recorded in the app under test.
struct RecordedFlowData {
    // One gesture of a flow.
    struct FlowStepData {
        // A point on the screen.
        struct Coords {
            double x = 0;
            double y = 0;

            void toJson(json::ObjectWriter& writer) const;
            static Coords fromJson(const json::ObjectReader& reader);
        };

        std::string action;  // kept as it came, not interpreted
        std::string screen;
        std::optional<std::string> label;
        std::optional<std::string> text;
        std::optional<Coords> startCoordinates;
        std::optional<Coords> endCoordinates;
        std::optional<json::StringMap> extra;

        void toJson(json::ObjectWriter& writer) const;
        static FlowStepData fromJson(const json::ObjectReader& reader);
    };

    Uuid id;
    std::string name;
    std::optional<std::string> description;
    Date recordedAt;
    std::vector<FlowStepData> steps;

    void toJson(json::ObjectWriter& writer) const;
    static RecordedFlowData fromJson(const json::ObjectReader& reader);
};

}  // namespace tessik::client
