/*
 * Turns one command line into an input request for the app launched last, and turns its answer
 * into text and an exit status. The words are split into a command, options, flags and positional
 * values, then checked against the stored device: the UDID must match and the device must be
 * booted. Each command then builds a JSON request, sends it over the app's Unix socket and prints
 * the reply, some of them with pauses around it. What is known about the device and its apps is
 * read from the state folder on each call.
 */
#include "Axe.h"

#include "DeviceState.h"
#include "simkit/InputChannel.h"

#include "common/JsonCoding.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <thread>

namespace simkit::tools {

using tessik::json::Json;

namespace {

// The deadline made from this is checked only between attempts in send, so it does not cut short a
// request already under way.
constexpr auto kConnectWait = std::chrono::seconds(5);
constexpr auto kAnswerWait = std::chrono::seconds(25);
constexpr double kMaxDelaySeconds = 10;

// Option names keep their dashes as keys, so lookups use "--udid" or "-x". A repeated option keeps
// its last value.
struct Parsed {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::set<std::string> flags;
};

// Options that stand alone; every other "--name" or "-x" takes the next word as its value,
// or the text after "=" in "--name=value". After "--" every word is a positional value.
const std::set<std::string> kFlags = {"--down", "--up"};

std::optional<Parsed> parse(const std::vector<std::string>& arguments, std::ostream& err)
{
    if (arguments.empty()) {
        err << "Error: missing command (tap, swipe, type, button, touch, describe-ui)\n";
        return std::nullopt;
    }
    Parsed parsed;
    parsed.command = arguments[0];
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& word = arguments[i];
        // A lone "-" and words such as "-5" count as values: the first has no second character and
        // the other has a digit there.
        bool isOption = !optionsEnded && word.size() > 1 && word[0] == '-' &&
                        !std::isdigit(static_cast<unsigned char>(word[1]));
        if (!isOption) {
            parsed.positional.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (auto equals = word.find('='); word.starts_with("--") && equals != std::string::npos) {
            parsed.options[word.substr(0, equals)] = word.substr(equals + 1);
        } else if (kFlags.contains(word)) {
            parsed.flags.insert(word);
        } else if (i + 1 < arguments.size()) {
            // The next word is taken whatever it looks like, so "-x -5" gives -5 and "--label
            // --up" makes "--up" the label.
            parsed.options[word] = arguments[++i];
        } else {
            err << "Error: missing value for " << word << '\n';
            return std::nullopt;
        }
    }
    return parsed;
}

// Accepts the option only when the whole text is one finite number: "12.5" passes, while "12px" is
// used up only to its second character and is refused, as are "inf" and "nan". A missing option
// and a malformed one both give nullopt, so callers cannot tell them apart.
std::optional<double> number(const Parsed& parsed, const std::string& name)
{
    auto it = parsed.options.find(name);
    if (it == parsed.options.end())
        return std::nullopt;
    // stod throws on text without a number and on values out of range; both count as no number
    // here.
    try {
        std::size_t used = 0;
        double value = std::stod(it->second, &used);
        if (used != it->second.size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Waits at most kMaxDelaySeconds, so a delay of 60 waits 10 seconds. A missing, malformed, zero or
// negative delay does not wait.
void pause(std::optional<double> seconds)
{
    if (seconds && *seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(*seconds, kMaxDelaySeconds)));
}

// A plain file at the path does not count. A socket file shows only that one was bound there, not
// that a process still listens, so send must also handle a request that fails.
bool socketExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Sends the request to the app in front, waiting a moment for an app that is still starting.
tessik::Result<Json> send(const DeviceState& state, const Json& request)
{
    auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    for (;;) {
        // Looked up anew on each round, so an app that exits ends the wait at once and one
        // launched in the meantime becomes the target.
        auto app = state.foregroundApp();
        if (!app)
            return tessik::Error {"no-app", "No app is running on the simulator"};
        if (socketExists(app->socketPath)) {
            auto answer = sendInputRequest(app->socketPath, request.dump(), kAnswerWait);
            if (answer) {
                Json reply = Json::parse(*answer, nullptr, false);
                // report and the touch command read "ok" as a boolean without checking it, so a
                // reply of another shape must stop here. Text that is not JSON parses to a
                // discarded value, which is not an object.
                if (!reply.is_object() || !reply.contains("ok") || !reply["ok"].is_boolean())
                    return tessik::Error {"reply", "The app sent a malformed answer"};
                return reply;
            }
            // Only "unreachable" is tried again; repeating a request after another error could
            // perform the same input twice.
            if (answer.error().code != "unreachable" || std::chrono::steady_clock::now() >= deadline)
                return answer.error();
        } else if (std::chrono::steady_clock::now() >= deadline) {
            return tessik::Error {"no-channel", "The app " + app->bundleId + " does not accept input"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A reply with "elements" is printed as indented JSON, another one as its message, or as an empty
// line without one. A refusal by the app (ok is false) gives status 1, just like a request that
// failed.
int report(const tessik::Result<Json>& reply, std::ostream& out, std::ostream& err)
{
    if (!reply) {
        err << "Error: " << reply.error().message << '\n';
        return 1;
    }
    if (!(*reply)["ok"].get<bool>()) {
        err << "Error: " << reply->value("message", std::string("failed")) << '\n';
        return 1;
    }
    if (reply->contains("elements"))
        out << (*reply)["elements"].dump(2) << '\n';
    else
        out << reply->value("message", std::string()) << '\n';
    return 0;
}

int missing(std::ostream& err, const std::string& what)
{
    err << "Error: " << what << '\n';
    return 1;
}

}  // namespace

int runAxe(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    auto parsed = parse(arguments, err);
    if (!parsed)
        return 1;
    static const std::set<std::string> kCommands = {"tap", "swipe", "type", "button", "touch", "describe-ui"};
    if (!kCommands.contains(parsed->command))
        return missing(err, "unknown command '" + parsed->command + "'");
    auto udid = parsed->options.find("--udid");
    if (udid == parsed->options.end())
        return missing(err, "--udid is required");
    auto state = DeviceState::open();
    if (!state)
        return missing(err, state.error().message);
    Device device = state->device();
    // Only the UDID is accepted here, not the name or "booted" that DeviceState::resolve also
    // takes.
    if (udid->second != device.udid)
        return missing(err, "Simulator with UDID " + udid->second + " not found");
    if (!device.booted)
        return missing(err, "Simulator " + udid->second + " is not booted");

    Json request;
    const auto& command = parsed->command;
    if (command == "tap") {
        // Coordinates win over a label, and a label over an id. A coordinate that is not a number
        // counts as absent, so the choice falls through to those two.
        auto x = number(*parsed, "-x"), y = number(*parsed, "-y");
        if (x && y)
            request = {{"command", "tap"}, {"x", *x}, {"y", *y}};
        else if (parsed->options.contains("--label"))
            request = {{"command", "tap"}, {"label", parsed->options["--label"]}};
        else if (parsed->options.contains("--id"))
            request = {{"command", "tap"}, {"id", parsed->options["--id"]}};
        else
            return missing(err, "tap needs -x and -y, --label or --id");
        pause(number(*parsed, "--pre-delay"));
        int status = report(send(*state, request), out, err);
        pause(number(*parsed, "--post-delay"));
        return status;
    }
    if (command == "swipe") {
        auto x1 = number(*parsed, "--start-x"), y1 = number(*parsed, "--start-y");
        auto x2 = number(*parsed, "--end-x"), y2 = number(*parsed, "--end-y");
        if (!x1 || !y1 || !x2 || !y2)
            return missing(err, "swipe needs --start-x, --start-y, --end-x and --end-y");
        request = {{"command", "swipe"}, {"startX", *x1}, {"startY", *y1}, {"endX", *x2}, {"endY", *y2}};
        int status = report(send(*state, request), out, err);
        // The duration is not part of the request: the tool waits it out after the reply, whether
        // or not the swipe succeeded.
        pause(number(*parsed, "--duration"));
        return status;
    }
    if (command == "type") {
        if (parsed->positional.size() != 1)
            return missing(err, "type needs the text as one argument");
        return report(send(*state, {{"command", "type"}, {"text", parsed->positional[0]}}), out, err);
    }
    if (command == "button") {
        if (parsed->positional.size() != 1)
            return missing(err, "button needs a button name");
        int status = report(send(*state, {{"command", "button"}, {"name", parsed->positional[0]}}), out, err);
        pause(number(*parsed, "--duration"));
        return status;
    }
    if (command == "touch") {
        auto x = number(*parsed, "-x"), y = number(*parsed, "-y");
        if (!x || !y)
            return missing(err, "touch needs -x and -y");
        bool down = parsed->flags.contains("--down"), up = parsed->flags.contains("--up");
        if (!down && !up)
            return missing(err, "touch needs --down, --up or both");
        // Both flags together make two requests, a press and then a release, with --delay between
        // them. If the press fails, it is reported and no release is sent.
        if (down && up) {
            auto pressed = send(*state, {{"command", "touch"}, {"x", *x}, {"y", *y}, {"down", true}, {"up", false}});
            if (!pressed || !(*pressed)["ok"].get<bool>())
                return report(pressed, out, err);
            pause(number(*parsed, "--delay"));
        }
        // After the press above, down is false here and only the release goes out. With --down
        // alone this sends down true and up false.
        return report(send(*state, {{"command", "touch"}, {"x", *x}, {"y", *y}, {"down", down && !up}, {"up", up}}), out, err);
    }
    return report(send(*state, {{"command", "describe"}}), out, err);
}

}  // namespace simkit::tools
