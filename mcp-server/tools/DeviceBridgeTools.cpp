/*
 * Turns a tool call's named arguments into calls on a DeviceBridge and the bridge's answers into
 * tool outputs. Each function makes one bridge call and keeps nothing between calls. Absent
 * arguments are either passed on as absent or replaced here by a default, and which of the two
 * happens differs by argument.
 */
#include "ToolGroups.h"

#include "calls/DeviceBridge.h"

namespace tessik::mcp::tools {

namespace {

// The second member stays empty for a text answer; bridgeScreenshot does without this helper
// because the bridge already hands it a complete ToolOutput.
ToolOutput textOutput(std::string text) { return ToolOutput{std::move(text), std::nullopt}; }

}  // namespace

ToolOutput bridgeSetDefaults(DeviceBridge& bridge, const Arguments& args) { return textOutput(bridge.setDefaults(args)); }

ToolOutput bridgeShowDefaults(DeviceBridge& bridge, const Arguments&) { return textOutput(bridge.showDefaults()); }

ToolOutput bridgeScreenshot(DeviceBridge& bridge, const Arguments&) { return bridge.screenshot(); }

ToolOutput bridgeTap(DeviceBridge& bridge, const Arguments& args) {
    // Coordinates and label stay optional here, so the bridge can tell a missing x from x = 0.
    return textOutput(bridge.tap({.x = args.integer("x"),
                                  .y = args.integer("y"),
                                  .label = args.text("label"),
                                  .id = std::nullopt,
                                  .postDelay = args.number("postDelay")}));
}

ToolOutput bridgeSwipe(DeviceBridge& bridge, const Arguments& args) {
    // A missing coordinate becomes 0: with only x2 = 300 given, the swipe runs from (0,0) to
    // (300,0).
    return textOutput(bridge.swipe({.startX = args.integer("x1").value_or(0),
                                    .startY = args.integer("y1").value_or(0),
                                    .endX = args.integer("x2").value_or(0),
                                    .endY = args.integer("y2").value_or(0),
                                    .duration = args.number("duration")}));
}

ToolOutput bridgeTypeText(DeviceBridge& bridge, const Arguments& args) {
    return textOutput(bridge.adbType(args.text("text").value_or("")));
}

ToolOutput bridgeButton(DeviceBridge& bridge, const Arguments& args) {
    return textOutput(bridge.button(args.text("buttonType").value_or("home"), args.number("duration")));
}

ToolOutput bridgeTouch(DeviceBridge& bridge, const Arguments& args) {
    // Both phases default to true, so a bare point asks for press and release; holding needs an
    // explicit up = false.
    return textOutput(bridge.touch({.x = args.integer("x").value_or(0),
                                    .y = args.integer("y").value_or(0),
                                    .down = args.boolean("down").value_or(true),
                                    .up = args.boolean("up").value_or(true),
                                    .delay = args.number("delay")}));
}

}  // namespace tessik::mcp::tools
