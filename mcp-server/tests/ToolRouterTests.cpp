/*
 * Checks which back end ToolRouter picks for a tool name, what it calls on the way and what it
 * answers. FakeBackEnds stands in for the bridge, the probe client, the simulator tools and the
 * tool handler, and their calls land as lines of text in one shared log. Table rows hold a tool,
 * its arguments, the log lines expected and the answer, and expectRoutes runs a row through a new
 * router and compares both. The later tests take back ends away, change the waits or let the
 * handler throw.
 */
#include "FakeBackEnds.h"
#include "tools/ToolRouter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace tessik::mcp {
namespace {

using json::Json;
using testing::FakeBackEnds;

// One row of a routing table: a call to the router and what has to come of it, both in the log and
// in the answer.
struct RouteCase {
    const char* name;
    std::string tool;
    const char* arguments;  // JSON text
    // The exact lines this call adds to the log, in order, so an extra call, a missing one or a
    // swapped pair fails the row.
    std::vector<std::string> calls;
    ToolOutput answer;
};

// Rows of a table share their back ends, so the log grows from row to row and only the lines added
// by this call are compared. If earlier rows left two lines, `before` is 2 and the comparison
// starts at the third.
void expectRoutes(FakeBackEnds& backEnds, const RouteCase& c) {
    SCOPED_TRACE(c.name);
    testing::CallLog& log = backEnds.log;
    std::size_t before = log.entries().size();
    // A router made anew for each row keeps nothing from the row before; only the fakes carry
    // over.
    ToolOutput answer = ToolRouter(backEnds.services()).route(c.tool, Arguments(Json::parse(c.arguments)));
    auto entries = log.entries();
    EXPECT_EQ(std::vector<std::string>(entries.begin() + static_cast<std::ptrdiff_t>(before), entries.end()), c.calls);
    EXPECT_EQ(answer, c.answer);
}

// An answer without an image. The absent second member is compared too, so a route that returns an
// image by mistake fails the row.
ToolOutput text(std::string value) { return {std::move(value), std::nullopt}; }

TEST(ToolRouter, AndroidModeDrivesTheBridgeDirectlyWithoutWaitingForTheProbe) {
    const RouteCase kCases[] = {
        {"defaults get the whole argument object", "session_set_defaults", R"({"bundleId":"com.a","x":[1]})",
         {R"(setDefaults {"bundleId":"com.a","x":[1]})"}, text(R"(bridge: setDefaults {"bundleId":"com.a","x":[1]})")},
        {"show defaults", "session_show_defaults", "{}", {"showDefaults"}, text("bridge: showDefaults")},
        {"screenshot keeps its image", "screenshot", "{}", {"screenshot"}, {"bridge screenshot", "QUJD"}},
        {"tap passes no id", "tap", R"({"x":10,"y":20.0,"label":"OK","id":"save","postDelay":0.5})",
         {"tap x=10 y=20 label=OK id=- postDelay=0.5"}, text("bridge: tap x=10 y=20 label=OK id=- postDelay=0.5")},
        {"tap with mistyped values", "tap", R"({"x":"10","y":1.5,"label":7,"postDelay":"1"})",
         {"tap x=- y=- label=- id=- postDelay=-"}, text("bridge: tap x=- y=- label=- id=- postDelay=-")},
        {"swipe with a whole decimal", "swipe", R"({"x1":10.0,"y1":2,"x2":3,"y2":4,"duration":2})",
         {"swipe 10,2 -> 3,4 duration=2"}, text("bridge: swipe 10,2 -> 3,4 duration=2")},
        {"swipe with a fraction or text starts at 0", "swipe", R"({"x1":10.5,"y1":"2"})",
         {"swipe 0,0 -> 0,0 duration=-"}, text("bridge: swipe 0,0 -> 0,0 duration=-")},
        {"type through adb", "type_text", R"({"text":"hi; rm -rf /"})", {"adbType 'hi; rm -rf /'"},
         text("bridge: adbType 'hi; rm -rf /'")},
        {"type without text", "type_text", R"({"text":5})", {"adbType ''"}, text("bridge: adbType ''")},
        {"button defaults to home", "button", "{}", {"button home duration=-"}, text("bridge: button home duration=-")},
        {"button with a hold", "button", R"({"buttonType":"lock","duration":1.5})", {"button lock duration=1.5"},
         text("bridge: button lock duration=1.5")},
        {"touch defaults", "touch", "{}", {"touch 0,0 down=true up=true delay=-"},
         text("bridge: touch 0,0 down=true up=true delay=-")},
        {"touch for a long press", "touch", R"({"x":5,"y":6,"up":false,"down":"no","delay":2.0})",
         {"touch 5,6 down=true up=false delay=2"}, text("bridge: touch 5,6 down=true up=false delay=2")},
        {"iOS-only device tool goes to the tool handler", "launch_app_sim", R"({"bundleId":"com.b"})",
         {R"(handler launch_app_sim {"bundleId":"com.b"} bundleId=com.app)"}, text("handler: launch_app_sim")},
        {"probe tool runs at once", "tessik_status", "{}", {"handler tessik_status {} bundleId=com.app"},
         text("handler: tessik_status")},
        {"probe screenshot is text only", "tessik_screenshot", "{}", {"handler tessik_screenshot {} bundleId=com.app"},
         text("handler: tessik_screenshot")},
        {"empty name", "", "{}", {"handler  {} bundleId=com.app"}, text("handler: ")},
        {"names compare with case", "Tap", "{}", {"handler Tap {} bundleId=com.app"}, text("handler: Tap")},
    };
    FakeBackEnds backEnds;
    backEnds.bridge.androidMode = true;
    // The handler lines of this table show this value as bundleId=com.app; the tables that leave
    // it unset expect bundleId=- instead.
    backEnds.bridge.defaultBundleId = "com.app";
    for (const auto& c : kCases) expectRoutes(backEnds, c);
}

// Outside Android mode the name decides. The tessik_ names, even an unknown one, go to the tool
// handler after a wait for the probe, except the crash log and the rebuild, which must not wait,
// and the probe screenshot, which asks the probe itself. The bridge takes "screenshot", and other
// names, the empty one included, go to the simulator tools.
TEST(ToolRouter, IosModeWaitsForTheProbeBeforeProbeTools) {
    const RouteCase kCases[] = {
        {"device screenshot keeps its image", "screenshot", "{}", {"screenshot"}, {"bridge screenshot", "QUJD"}},
        {"device tools go to the simulator tools", "tap", R"({"x":1,"y":2})", {R"(simulatorTool tap {"x":1,"y":2})"},
         text("simulator: tap")},
        {"empty name goes to the simulator tools", "", "{}", {"simulatorTool  {}"}, text("simulator: ")},
        {"unknown device name goes to the simulator tools", "session_clear", "{}", {"simulatorTool session_clear {}"},
         text("simulator: session_clear")},
        {"probe tool waits first", "tessik_status", R"({"a":1})",
         {"waitForConnection 8000ms", R"(handler tessik_status {"a":1} bundleId=-)"}, text("handler: tessik_status")},
        {"crash log does not wait", "tessik_get_crash_log", "{}", {"handler tessik_get_crash_log {} bundleId=-"},
         text("handler: tessik_get_crash_log")},
        {"rebuild does not wait", "tessik_rebuild_app", "{}", {"handler tessik_rebuild_app {} bundleId=-"},
         text("handler: tessik_rebuild_app")},
        {"probe screenshot asks the probe", "tessik_screenshot", "{}",
         {"waitForConnection 8000ms", "requestScreenshot 5000ms"}, {"Screenshot of Home", "UE5H"}},
        {"unknown tessik name reaches the tool handler", "tessik_nope", "{}",
         {"waitForConnection 8000ms", "handler tessik_nope {} bundleId=-"}, text("handler: tessik_nope")},
    };
    // Neither androidMode nor a default bundle id is set, which is what makes these rows differ
    // from the Android table.
    FakeBackEnds backEnds;
    for (const auto& c : kCases) expectRoutes(backEnds, c);
}

// With no back end set, each route has to end in a text that names the tool, not in the use of a
// null pointer.
TEST(ToolRouter, ToolsWithoutTheirBackEndSayTheyAreNotAvailable) {
    struct Case {
        const char* name;
        std::string tool;
    };
    // One row for each kind of route, since each depends on a different back end.
    const Case kCases[] = {
        {"probe tool", "tessik_status"},
        {"probe screenshot", "tessik_screenshot"},
        {"crash log", "tessik_get_crash_log"},
        {"device screenshot", "screenshot"},
        {"device tool", "tap"},
    };
    ToolRouter router(ToolServices{});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(router.route(c.tool, Arguments()),
                  text("Error: " + c.tool + " is not available in this build of TessikMCP"));
    }
}

// Here the probe client is present and only the back end that would do the work is gone. The
// router has to notice that before it waits, or the caller would spend up to 8 s to learn that the
// tool is not available.
TEST(ToolRouter, ToolsWithoutTheirBackEndAnswerWithoutWaitingForTheProbe) {
    struct Case {
        const char* name;
        std::string tool;
        // Takes one back end out of an otherwise full set by setting its pointer to null.
        std::function<void(ToolServices&)> remove;
    };
    const Case kCases[] = {
        {"probe tool without a tool handler", "tessik_status", [](ToolServices& s) { s.toolHandler = nullptr; }},
        {"unknown tessik name without a tool handler", "tessik_nope", [](ToolServices& s) { s.toolHandler = nullptr; }},
        {"device tool without the simulator tools", "tap", [](ToolServices& s) { s.simulatorTools = nullptr; }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // New fakes for each row, so the log starts empty and can be compared as a whole.
        FakeBackEnds backEnds;
        ToolServices services = backEnds.services();
        c.remove(services);
        EXPECT_EQ(ToolRouter(services).route(c.tool, Arguments()),
                  text("Error: " + c.tool + " is not available in this build of TessikMCP"));
        EXPECT_EQ(backEnds.log.entries(), std::vector<std::string>{}) << "no probe wait";
    }
}

// A missing client is treated unlike a missing handler: only the wait is left out, and the tool
// still runs and answers.
TEST(ToolRouter, WithoutAProbeClientProbeToolsRunWithoutWaiting) {
    FakeBackEnds backEnds;
    ToolServices services = backEnds.services();
    services.client = nullptr;
    EXPECT_EQ(ToolRouter(services).route("tessik_status", Arguments()), text("handler: tessik_status"));
    EXPECT_EQ(backEnds.log.entries(), std::vector<std::string>{"handler tessik_status {} bundleId=-"});
}

// The two waits differ from each other and from the 8000 ms and 5000 ms of the other tests, so a
// wait that is swapped or ignored shows in the log.
TEST(ToolRouter, ConfiguredWaitsAreWhatTheProbeIsGiven) {
    FakeBackEnds backEnds;
    ToolRouter router(backEnds.services(), {.probeConnection = std::chrono::milliseconds(30),
                                            .screenshot = std::chrono::milliseconds(20)});
    (void)router.route("tessik_screenshot", Arguments());
    EXPECT_EQ(backEnds.log.entries(), (std::vector<std::string>{"waitForConnection 30ms", "requestScreenshot 20ms"}));
}

// Fails with an exception of its own wording, so the test can tell whether that wording leaks into
// the answer.
class ThrowingToolHandler : public ToolHandler {
public:
    std::string call(const std::string&, const Arguments&, const std::optional<std::string>&) override {
        throw std::runtime_error("cache corrupted");
    }
};

// route has to return here, not throw, and its text names the tool but leaves out "cache
// corrupted". With no client set, the call reaches the handler without a wait.
TEST(ToolRouter, AnUnexpectedFailureBecomesAnErrorText) {
    ThrowingToolHandler handler;
    ToolRouter router(ToolServices{.toolHandler = &handler});
    EXPECT_EQ(router.route("tessik_status", Arguments()), text("Error: tessik_status failed unexpectedly"));
}

}  // namespace
}  // namespace tessik::mcp
