#pragma once

// The real Varnel program on the test's virtual display, driven as a user drives it: keys,
// text and clicks go through the X server (xdotool), so they meet the window as a person's
// would. Where to click and what a view shows is asked of the window driver, a plugin the
// program's Qt loads from the build (see window-driver/), which only reads.
//
// The program runs in the ToolHome's environment with a free TESSIK_PORT, so its TessikMCP
// child and everything it writes stay in the temporary HOME.

#include "varnel/testing/ToolHome.h"

#include "common/Png.h"
#include "common/Process.h"

#include "PrintedLines.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace varnel::testing {

using namespace std::chrono_literals;

// Generous: the machine may be loaded; every wait ends as soon as its condition holds.
constexpr auto kProgramPatience = 60s;

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = kProgramPatience)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Codex's events for one short run whose one case passes (for ToolHome::installFakeCodex).
inline constexpr char kShortCodexRun[] = R"({"events": [
  {"line": {"type": "thread.started", "thread_id": "thread-1"}},
  {"line": {"type": "item.completed", "item": {"id": "i1", "type": "agent_message", "text": "TC1: Hello world [PASS]"}}},
  {"line": {"type": "turn.completed", "usage": {"input_tokens": 10, "output_tokens": 5}}}
], "exitStatus": 0})";

// What a second start says when it brought the running program's window forward.
inline constexpr char kBroughtForward[] = "[Varnel] Varnel is already running for this user; its window was brought forward";

// A setting of the program's defaults file as text ("" when absent).
std::string storedSetting(const ToolHome& tools, const std::string& key);
// Writes the program's defaults file: each entry {"text": ...} or {"bool": ...}.
bool storeSettings(const ToolHome& tools, const nlohmann::json& defaults);
// `defaults` stored over those already in the settings file.
bool addSettings(const ToolHome& tools, const nlohmann::json& defaults);
// A JSON file the program wrote (null when absent or unreadable).
nlohmann::json readJson(const std::filesystem::path& path);
// How many signals named `event` the program recorded in ~/.varnel/analytics.jsonl.
int analyticsCount(const ToolHome& tools, const std::string& event);
// The highest value of any channel of any pixel (alpha aside): a backdrop dimming what is drawn
// brings it down.
int brightestChannel(const tessik::RgbaImage& image);

// Another program's window ("Elsewhere") shown and given the keyboard, as Alt+Tab would; it
// runs as long as `window` is kept.
::testing::AssertionResult switchToAnotherProgram(const ToolHome& tools, std::unique_ptr<tessik::ChildProcess>& window);

// The titles of the top-level windows the display shows, from the bottom of the stack to its
// top, as the X server keeps them.
std::vector<std::string> windowStack();

class VarnelProgram {
public:
    explicit VarnelProgram(ToolHome& tools);
    ~VarnelProgram();

    // Starts the program with these extra variables and waits for its first frame.
    ::testing::AssertionResult start(const Environment& extra = {});
    // Quits as the desktop does (SIGTERM to its group) and waits for the end.
    ::testing::AssertionResult quit();
    // Quits as the user does with Ctrl+Q, pressed again until the program ends (the window may
    // not take keys yet), and waits for the end.
    ::testing::AssertionResult quitWithKeys();
    // A second start, as the desktop makes it: with a link (when one is opened) it hands the
    // link to the running program, without one it brings the running program's window forward;
    // either way it ends at once, with status 0, having shown no window of its own.
    ::testing::AssertionResult handOver(const std::string& url = "");
    tessik::ChildProcess* process() const { return process_.get(); }
    int port() const { return port_; }

    bool printed(const std::string& text) const { return printedLines_.has(text); }
    std::string output() const { return printedLines_.all(); }

    // An objectName "row/toggle" names the item toggle inside the item row; "text:Save" the
    // item that shows "Save", for controls Qt makes without a name.
    // What the window driver says of the item named so: {"found", "shown", "enabled", "x",
    // "y", "width", "height", "text", "checked"} (only "found": false when there is none).
    nlohmann::json item(const std::string& objectName);
    bool shown(const std::string& objectName) { return item(objectName).value("shown", false); }
    bool enabled(const std::string& objectName) { return item(objectName).value("enabled", false); }
    std::string text(const std::string& objectName) { return item(objectName).value("text", ""); }
    nlohmann::json property(const std::string& objectName, const std::string& name);
    // The rows of the item's model, each as {role: value}.
    nlohmann::json rows(const std::string& objectName);
    // The objectName of the item with the keyboard focus.
    std::string focused();
    // Every text the windows show: {"text", "family" (what its font resolves to), "in" (the
    // objectNames of the items around it)}.
    nlohmann::json texts();
    // The text the clipboard holds, as a paste would insert it.
    std::string clipboard();
    // The widths of the sizes the windows' icon comes in; none before it is given.
    std::vector<int> iconSizes();
    // The item as the window draws it, saved at `png`.
    bool shot(const std::string& objectName, const std::filesystem::path& png);
    // The item as the window draws it; none when it cannot be shot.
    std::optional<tessik::RgbaImage> drawn(const std::string& objectName);

    // A left click (`count` of them in quick succession) in the middle of the item, once it
    // is shown and still.
    ::testing::AssertionResult click(const std::string& objectName, int count = 1);
    // The mouse wheel turned down over the item `over` until `target` lies wholly inside it.
    ::testing::AssertionResult scrollTo(const std::string& over, const std::string& target);
    // Keys by xdotool's names ("Return", "ctrl+n"), into the program's window.
    ::testing::AssertionResult keys(const std::vector<std::string>& names);
    // The keys again every two seconds until `done` holds: the window may not take keys
    // yet when it is first drawn, nor a sheet have its focus when its line is printed.
    template <typename Condition>
    ::testing::AssertionResult keysUntil(const std::vector<std::string>& names, Condition done)
    {
        for (auto deadline = std::chrono::steady_clock::now() + kProgramPatience;
             std::chrono::steady_clock::now() < deadline;) {
            if (auto pressed = keys(names); !pressed) return pressed;
            if (eventually(done, 2s)) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the keys changed nothing:\n" << output();
    }
    ::testing::AssertionResult type(const std::string& text);
    // Clicks the field, selects what it holds and types `text` in its place.
    ::testing::AssertionResult replaceText(const std::string& objectName, const std::string& text);

private:
    nlohmann::json ask(const std::string& request);
    ::testing::AssertionResult xdotool(std::vector<std::string> arguments);

    ToolHome& tools_;
    int port_;
    std::filesystem::path driverSocket_;
    int connection_ = -1;
    PrintedLines printedLines_;
    std::unique_ptr<tessik::ChildProcess> process_;
};

}  // namespace varnel::testing
