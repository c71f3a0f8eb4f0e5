/*
 * Runs the built program as a child process and handles it from outside, as a user would. start()
 * launches it with a driver plugin loaded through Qt's environment variables and waits for its
 * first-frame line. Questions about the window go through ask(), one line of text out and one line
 * of JSON back over a Unix socket, while mouse and keys go through xdotool. click() and scrollTo()
 * join the two: they ask where an item is, then send input there. Nothing but the destructor copes
 * with a program that was not started, so start() comes first. The free functions read and write
 * the program's stored files or look at the X display.
 */
#include "VarnelProgram.h"

#include "core/platform/AtomicWriter.h"

#include "testing/UnusedPort.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace varnel::testing {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Reading stops at this size even with no newline yet, so an endless answer can't fill the memory.
constexpr std::size_t kLongestAnswer = 4 << 20;
// Spent once on connecting and once more on the answer, so a single ask() can take about twice
// this.
constexpr auto kAnswerPatience = 10s;

fs::path defaultsFile(const ToolHome& tools) { return tools.home() / ".config" / "varnel" / "defaults.json"; }

// Gives a connected descriptor that the caller must close, or -1 with nothing left open.
int connectTo(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its closing zero: with 108 bytes of room, a path of 107 fits
    // and one of 108 is refused. The copy below relies on this.
    if (path.native().size() >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

// A setting is stored as an object that names its type: {"text": "x"} gives x and {"bool": true}
// gives true. Other shapes come back as their raw JSON. An absent file, broken JSON and an unknown
// key all give an empty string, so a test can't tell these from a stored empty text.
std::string storedSetting(const ToolHome& tools, const std::string& key)
{
    auto text = readWholeFile(defaultsFile(tools), 1 << 20);
    auto stored = text ? json::parse(*text, nullptr, false) : json();
    if (!stored.is_object() || !stored.contains(key)) return "";
    const auto& entry = stored[key];
    if (entry.contains("text")) return entry["text"].get<std::string>();
    if (entry.contains("bool")) return entry["bool"].get<bool>() ? "true" : "false";
    return entry.dump();
}

// Replaces the whole file: keys not in `defaults` are gone afterwards. addSettings() keeps them.
bool storeSettings(const ToolHome& tools, const json& defaults)
{
    return static_cast<bool>(writeFileAtomically(defaultsFile(tools), defaults.dump()));
}

bool addSettings(const ToolHome& tools, const json& defaults)
{
    auto stored = readJson(defaultsFile(tools));
    // A file that is absent or broken counts as empty here, since update() throws on a value that
    // is neither an object nor null.
    if (!stored.is_object()) stored = json::object();
    // Merges at the top level only: {"a": {"text": "x"}} updated with {"a": {"bool": true}} leaves
    // just the bool entry under "a".
    stored.update(defaults);
    return storeSettings(tools, stored);
}

// Does not throw on bad content: unread text gives null and malformed text gives a discarded
// value. Neither is an object, so is_object() is the check to make before using the result.
json readJson(const fs::path& path)
{
    auto text = readWholeFile(path, 1 << 20);
    return text ? json::parse(*text, nullptr, false) : json();
}

// Counts the name with its quotes, so "run" is not found inside "run_done". It counts places in
// the text, not lines or parsed events.
int analyticsCount(const ToolHome& tools, const std::string& event)
{
    auto text = readWholeFile(tools.home() / ".varnel" / "analytics.jsonl", 1 << 20);
    int count = 0;
    // With no file the search starts at npos, so the loop body and its step, which use `text`, are
    // not reached.
    for (auto at = text ? text->find("\"" + event + "\"") : std::string::npos; at != std::string::npos;
         at = text->find("\"" + event + "\"", at + 1))
        ++count;
    return count;
}

// The largest red, green or blue value in the picture; alpha is left out, since an opaque black
// pixel would otherwise count as 255. Pixels (10, 20, 30, 255) and (5, 200, 0, 255) give 200; an
// empty picture gives 0.
int brightestChannel(const tessik::RgbaImage& image)
{
    int brightest = 0;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        brightest = std::max({brightest, int{image.rgba[i]}, int{image.rgba[i + 1]}, int{image.rgba[i + 2]}});
    return brightest;
}

VarnelProgram::VarnelProgram(ToolHome& tools)
    : tools_(tools), port_(tessik::testing::unusedLoopbackPort()), driverSocket_(tools.home() / "window-driver.sock")
{
}

// Asks the whole process group to end and uses force only after 30 s. After quit() has succeeded
// there is no process left to stop.
VarnelProgram::~VarnelProgram()
{
    if (connection_ >= 0) ::close(connection_);
    if (process_) {
        process_->signalGroup(SIGTERM);
        if (!process_->wait(30s)) process_->terminate();
    }
}

::testing::AssertionResult VarnelProgram::start(const Environment& extra)
{
    // Can be called again after quit(): the port and the socket path stay the same for the life of
    // this object.
    tessik::ChildProcessRequest request;
    request.arguments = {VARNEL_PATH};
    request.environment = tools_.environment();
    request.environment["TESSIK_PORT"] = std::to_string(port_);
    // Qt looks for plugins in this directory and loads the one named in the next variable at
    // startup. The third variable carries the socket path that ask() later connects to.
    request.environment["QT_PLUGIN_PATH"] = VARNEL_WINDOW_DRIVER_DIR;
    request.environment["QT_QPA_GENERIC_PLUGINS"] = "varnelwindowdriver";
    request.environment["VARNEL_WINDOW_DRIVER"] = driverSocket_.string();
    // Applied last, so a test can override any of the values above.
    for (const auto& [name, value] : extra) request.environment[name] = value;
    request.mergeErrorIntoOutput = true;
    request.onOutputLine = [this](std::string_view line) { printedLines_.add(line); };
    // Cleared before the launch, or the first-frame line of an earlier run would end the wait
    // below at once.
    printedLines_.clear();
    // An open connection belongs to the earlier process; closing it makes the next ask() connect
    // to the new one.
    if (connection_ >= 0) ::close(connection_);
    connection_ = -1;
    auto child = tessik::ChildProcess::start(std::move(request));
    if (!child) return ::testing::AssertionFailure() << child.error().message;
    process_ = std::move(*child);
    if (!eventually([&] { return printed("[Varnel] First frame"); }))
        return ::testing::AssertionFailure() << "no first frame:\n" << output();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult VarnelProgram::handOver(const std::string& url)
{
    // Launches the program a second time in the same home and waits for it to end by itself. This
    // launch gets neither the driver plugin nor the extra environment given to start().
    tessik::ProcessRequest second;
    second.arguments = {VARNEL_PATH};
    if (!url.empty()) second.arguments.insert(second.arguments.end(), {"--url", url});
    second.environment = tools_.environment();
    second.timeout = 30s;
    auto handed = tessik::runProcess(second);
    if (!handed) return ::testing::AssertionFailure() << handed.error().message;
    // Without a link the second launch is expected to report that it brought the running window
    // forward.
    auto const said = url.empty() ? kBroughtForward : "[Varnel] Handed the link to the running Varnel";
    // A clean exit is not enough: the expected sentence must be there, and a first-frame line
    // would mean that the second launch opened a window of its own.
    if (!handed->succeeded() || handed->standardOutput.find(said) == std::string::npos ||
        handed->standardOutput.find("[Varnel] First frame") != std::string::npos)
        return ::testing::AssertionFailure() << "status " << handed->exitStatus.value_or(-1) << ":\n"
                                             << handed->standardOutput << handed->standardError;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult switchToAnotherProgram(const ToolHome& tools, std::unique_ptr<tessik::ChildProcess>& window)
{
    tessik::ChildProcessRequest request;
    request.arguments = {VARNEL_OTHER_WINDOW_PATH};
    request.environment = tools.environment();
    auto child = tessik::ChildProcess::start(std::move(request));
    if (!child) return ::testing::AssertionFailure() << child.error().message;
    // Handed to the caller before the focus is tried, so the caller owns the process even when
    // this fails.
    window = std::move(*child);
    tessik::ProcessRequest focus;
    // The first --sync waits for the window to appear, the second for the focus to arrive. The
    // anchored pattern matches the exact title only.
    focus.arguments = {"/usr/bin/xdotool", "search",      "--sync",      "--onlyvisible",
                       "--name",           "^Elsewhere$", "windowfocus", "--sync"};
    focus.timeout = 20s;
    auto result = tessik::runProcess(focus);
    if (!result || !result->succeeded()) return ::testing::AssertionFailure() << "the other window took no focus";
    return ::testing::AssertionSuccess();
}

// Titles of the visible top-level windows, lowest first, so the last one is on top. Only direct
// children of the root are looked at: a window that a window manager has put inside a frame is not
// among them. No display gives an empty list.
std::vector<std::string> windowStack()
{
    std::vector<std::string> titles;
    xcb_connection_t* display = xcb_connect(nullptr, nullptr);
    // xcb_connect() gives a connection object even on failure, and that too has to be released
    // with xcb_disconnect().
    if (xcb_connection_has_error(display)) {
        xcb_disconnect(display);
        return titles;
    }
    auto atom = [&](std::string_view name) {
        // Replies from xcb are allocated with malloc and belong to the caller, hence the free()
        // deleter here and below.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(display, xcb_intern_atom(display, 0, name.size(), name.data()), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    };
    xcb_atom_t const title = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(display)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(display, xcb_query_tree(display, root), nullptr), &std::free);
    // The root's children come from the bottom of the stack to its top.
    auto const* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    for (int i = 0; tree && i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(display, xcb_get_window_attributes(display, children[i]), nullptr),
            &std::free);
        // A window can vanish after the tree was read; its reply is then null and it is skipped.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        // The length is in units of four bytes, so at most 1024 bytes of a title are read. A title
        // stored under a type other than UTF8_STRING comes back with no value and is skipped
        // below.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> name(
            xcb_get_property_reply(display, xcb_get_property(display, 0, children[i], title, utf8, 0, 256), nullptr),
            &std::free);
        if (!name || xcb_get_property_value_length(name.get()) == 0) continue;
        // The value has no closing zero, so its length must be passed along.
        titles.emplace_back(static_cast<const char*>(xcb_get_property_value(name.get())),
                            static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
    }
    xcb_disconnect(display);
    return titles;
}

::testing::AssertionResult VarnelProgram::quit()
{
    // Needs a started program. If it doesn't end in time, process_ is kept, so the destructor can
    // still stop it.
    if (connection_ >= 0) ::close(connection_);
    connection_ = -1;
    process_->signalGroup(SIGTERM);
    if (!process_->wait(30s)) return ::testing::AssertionFailure() << "still running:\n" << output();
    auto status = process_->exitStatus();
    process_.reset();
    // An empty status also differs from 0, so a program that ended without an exit status fails
    // here and is shown as -1.
    if (status != 0) return ::testing::AssertionFailure() << "exit status " << status.value_or(-1);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult VarnelProgram::quitWithKeys()
{
    // xdotool may find the window gone as it lets go of the keys, so what it says is not asked.
    auto const ended = [&] { return !process_->isRunning(); };
    // Each press gets 2 s to take effect before the next, ten presses at most. An ended program
    // stops the loop, so no further keys are sent.
    for (int press = 0; press < 10 && !ended(); ++press) {
        (void)keys({"ctrl+q"});
        eventually(ended, 2s);
    }
    if (!process_->wait(30s)) return ::testing::AssertionFailure() << "still running:\n" << output();
    if (auto status = process_->exitStatus(); status != 0)
        return ::testing::AssertionFailure() << "exit status " << status.value_or(-1);
    return ::testing::AssertionSuccess();
}

// Sends one request and waits for its one-line answer. Failures come back as an object with
// "found" false and an "error", so the callers below fall back to their default values instead of
// failing themselves.
json VarnelProgram::ask(const std::string& request)
{
    // Connects on first use and after a dropped connection, trying again while the driver's socket
    // isn't there yet.
    if (connection_ < 0) eventually([&] { return (connection_ = connectTo(driverSocket_)) >= 0; }, kAnswerPatience);
    if (connection_ < 0) return json{{"found", false}, {"error", "no window driver"}};
    std::string line = request + "\n";
    // Without MSG_NOSIGNAL, writing after the program has gone would raise SIGPIPE and end the
    // test process. A partial send is treated as a lost connection too.
    if (::send(connection_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        ::close(connection_);
        connection_ = -1;
        return json{{"found", false}, {"error", "the window driver went away"}};
    }
    std::string answer;
    // One deadline for the whole answer: pieces that trickle in don't extend it.
    auto deadline = std::chrono::steady_clock::now() + kAnswerPatience;
    while (answer.find('\n') == std::string::npos && answer.size() < kLongestAnswer) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{connection_, POLLIN, 0};
        char buffer[8192];
        // poll() also wakes when the other end closes; read() then gives 0, which counts as no
        // answer just like a timeout.
        ssize_t count = left.count() > 0 && ::poll(&ready, 1, static_cast<int>(left.count())) > 0
                            ? ::read(connection_, buffer, sizeof(buffer))
                            : -1;
        if (count <= 0) {
            ::close(connection_);
            // Dropped even after a mere timeout: a late answer left on this connection would be
            // read as the answer to the next request.
            connection_ = -1;
            return json{{"found", false}, {"error", "no answer from the window driver"}};
        }
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    return json::parse(answer.substr(0, answer.find('\n')), nullptr, false);
}

json VarnelProgram::item(const std::string& objectName) { return ask("item " + objectName); }

// The property's name goes before the object's name in the request. The result is null when the
// answer holds no value.
json VarnelProgram::property(const std::string& objectName, const std::string& name)
{
    return ask("property " + name + " " + objectName).value("value", json());
}


json VarnelProgram::rows(const std::string& objectName) { return ask("rows " + objectName).value("rows", json::array()); }

std::string VarnelProgram::focused() { return ask("focus").value("objectName", ""); }

std::string VarnelProgram::clipboard() { return ask("clipboard").value("text", ""); }

nlohmann::json VarnelProgram::texts() { return ask("texts").value("texts", nlohmann::json::array()); }

std::vector<int> VarnelProgram::iconSizes()
{
    return ask("icon").value("sizes", std::vector<int>{});
}

bool VarnelProgram::shot(const std::string& objectName, const std::filesystem::path& png)
{
    return ask("shot " + png.string() + " " + objectName).value("done", false);
}

// Goes through one file in the test's home, which each call uses again; the picture is decoded at
// once, so an earlier result is not affected.
std::optional<tessik::RgbaImage> VarnelProgram::drawn(const std::string& objectName)
{
    auto png = tools_.home() / "drawn.png";
    if (!shot(objectName, png)) return std::nullopt;
    auto bytes = readWholeFile(png, 64 << 20);
    if (!bytes) return std::nullopt;
    return tessik::decodePng(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

::testing::AssertionResult VarnelProgram::click(const std::string& objectName, int count)
{
    // Still: where it is now is where it was a moment ago (drawers slide, sheets fade in).
    json where;
    bool still = eventually([&] {
        auto before = item(objectName);
        std::this_thread::sleep_for(150ms);
        where = item(objectName);
        // A drawer at x 900 and then at 870 is still sliding and is asked about again; 600 twice
        // counts as still.
        return where.value("shown", false) && where.value("enabled", false) && where["x"] == before["x"] &&
               where["y"] == before["y"];
    });
    if (!still) return ::testing::AssertionFailure() << objectName << " is not shown, enabled and still: " << where.dump();
    // The centre, rounded to a whole pixel: x 100 and width 45 give 122.5, so 123. xdotool takes
    // it as a place on the screen, not in the window.
    auto x = static_cast<int>(std::lround(where["x"].get<double>() + where["width"].get<double>() / 2));
    auto y = static_cast<int>(std::lround(where["y"].get<double>() + where["height"].get<double>() / 2));
    return xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", std::to_string(count),
                    "--delay", "80", "1"});
}

::testing::AssertionResult VarnelProgram::scrollTo(const std::string& over, const std::string& target)
{
    // Shown first, as a click waits for it: a phase fades in after its text is there.
    json area;
    if (!eventually([&] { return (area = item(over)).value("shown", false); }))
        return ::testing::AssertionFailure() << over << " is not shown: " << area.dump();
    // True when the target's full height lies within the area. With the area from 100 to 500, a
    // target at 480 of height 40 ends at 520 and is outside; at 450 it ends at 490 and is inside.
    // The area is measured once, the target on every call, since it moves with the scrolling.
    auto inside = [&] {
        auto wanted = item(target);
        return wanted.value("found", false) && wanted["y"].get<double>() >= area["y"].get<double>() &&
               wanted["y"].get<double>() + wanted["height"].get<double>() <=
                   area["y"].get<double>() + area["height"].get<double>();
    };
    auto x = static_cast<int>(std::lround(area["x"].get<double>() + area["width"].get<double>() / 2));
    auto y = static_cast<int>(std::lround(area["y"].get<double>() + area["height"].get<double>() / 2));
    // The X server takes the events in order, so a move needs no wait for its motion: with
    // --sync, a move to where the pointer already is waited for a motion that never came.
    if (auto moved = xdotool({"mousemove", std::to_string(x), std::to_string(y)}); !moved) return moved;
    // Button 5 is one wheel step down, so a target above the visible part is not reached. The 100
    // steps bound the loop for a target that never fits, such as one taller than the area.
    for (int turn = 0; turn < 100 && !inside(); ++turn)
        if (auto turned = xdotool({"click", "5"}); !turned) return turned;
    if (!inside()) return ::testing::AssertionFailure() << target << " is not within " << over << ": " << item(target).dump();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult VarnelProgram::keys(const std::vector<std::string>& names)
{
    // One xdotool run finds the window with exactly this title, focuses it and presses the keys in
    // order, 100 ms apart. Names are in xdotool's form, such as ctrl+q.
    std::vector<std::string> arguments = {"search", "--sync", "--onlyvisible", "--name", "^Varnel$",
                                          "windowfocus", "--sync", "key", "--delay", "100"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    return xdotool(std::move(arguments));
}

::testing::AssertionResult VarnelProgram::type(const std::string& text)
{
    return xdotool({"search", "--sync", "--onlyvisible", "--name", "^Varnel$", "windowfocus", "--sync", "type",
                    "--delay", "30", text});
}

::testing::AssertionResult VarnelProgram::replaceText(const std::string& objectName, const std::string& text)
{
    // The click gives the field the focus that the keys need; the first step to fail ends the
    // sequence and its message is returned.
    if (auto clicked = click(objectName); !clicked) return clicked;
    if (auto cleared = keys({"ctrl+a", "BackSpace"}); !cleared) return cleared;
    return type(text);
}

::testing::AssertionResult VarnelProgram::xdotool(std::vector<std::string> arguments)
{
    tessik::ProcessRequest request;
    request.arguments = {"/usr/bin/xdotool"};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    // Bounds the --sync waits, which would otherwise go on for as long as the window or the focus
    // fails to come.
    request.timeout = 20s;
    auto result = tessik::runProcess(request);
    if (!result) return ::testing::AssertionFailure() << result.error().message;
    if (!result->succeeded()) return ::testing::AssertionFailure() << "xdotool: " << result->standardError;
    return ::testing::AssertionSuccess();
}

}  // namespace varnel::testing
