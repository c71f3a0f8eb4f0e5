/*
 * Carries out simctl verbs on the one simulated device by changing files in its state folder,
 * starting and signalling real processes, and talking to the running app over its socket.
 * runSimctl opens the state, picks a function by the first word and hands it the remaining words.
 * Functions that deal with apps or the screen first ask bootedDevice whether the device is up. An
 * app must be installed before it can be launched, and launch writes the running record by which
 * later calls find the app to signal, photograph or send a URL to.
 */
#include "Simctl.h"

#include "DeviceState.h"
#include "Plist.h"
#include "simkit/InputChannel.h"
#include "simkit/InputJournal.h"
#include "simkit/Renderer.h"
#include "simkit/Scene.h"

#include "common/Base64.h"
#include "common/JsonCoding.h"
#include "common/Png.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <ostream>
#include <thread>

// POSIX leaves the declaration of this variable to the program. childEnvironment walks it up to
// its closing null entry.
extern char** environ;

namespace simkit::tools {

using tessik::json::Json;
namespace fs = std::filesystem;

namespace {

constexpr char kChildPrefix[] = "SIMCTL_CHILD_";
// How long an app may take to end after SIGTERM before terminateApp sends SIGKILL.
constexpr auto kTerminateGrace = std::chrono::seconds(3);

// Status 64 sets a wrong command line apart from a command that was understood but failed.
int usage(std::ostream& err, const std::string& text)
{
    err << text << '\n';
    return 64;
}

// Callers pass their own status for cases that a script may want to tell apart: 148 for a device
// that does not resolve, 149 for one in the wrong state, 3 for nothing to terminate and 4 for an
// app that cannot be opened.
int fail(std::ostream& err, const tessik::Error& error, int status = 1)
{
    err << "An error was encountered processing the command: " << error.message << '\n';
    return status;
}

Json deviceJson(const Device& device, const DeviceState& state)
{
    return Json {{"lastBootedAt", nullptr}, {"dataPath", (state.root() / "data").string()}, {"dataPathSize", 0},
        {"logPath", (state.root() / "logs").string()}, {"udid", device.udid}, {"isAvailable", true},
        {"deviceTypeIdentifier", device.deviceType}, {"state", device.booted ? "Booted" : "Shutdown"}, {"name", device.name}};
}

int list(const DeviceState& state, const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    bool asJson = false, bootedOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (a == "-j" || a == "--json")
            asJson = true;
        else if (a == "booted")
            bootedOnly = true;
        else if (a == "available" || a == "devices" || (i == 0 && a == "devices"))
            continue;
        else
            return usage(err, "Usage: simctl list [devices] [booted|available] [-j]");
    }
    Device device = state.device();
    bool shown = !bootedOnly || device.booted;
    if (asJson) {
        // When the "booted" filter hides a device that is shut down, the runtime key is still
        // printed, with an empty array.
        Json devices = Json::array();
        if (shown)
            devices.push_back(deviceJson(device, state));
        out << Json {{"devices", Json {{device.runtime, devices}}}}.dump(2) << '\n';
        return 0;
    }
    out << "== Devices ==\n-- iOS 17.5 --\n";
    if (shown)
        out << "    " << device.name << " (" << device.udid << ") (" << (device.booted ? "Booted" : "Shutdown") << ")\n";
    return 0;
}

int boot(const DeviceState& state, const std::vector<std::string>& args, std::ostream& err)
{
    if (args.size() != 1)
        return usage(err, "Usage: simctl boot <device>");
    // The word "booted" resolves only while the device is up, so here it ends in 148 or 149 and
    // does not boot anything.
    auto device = state.resolve(args[0]);
    if (!device)
        return fail(err, device.error(), 148);
    if (device->booted)
        return fail(err, {"state", "Unable to boot device in current state: Booted"}, 149);
    device->booted = true;
    auto saved = state.saveDevice(*device);
    return saved ? 0 : fail(err, saved.error());
}

// Needs a record that runningApps has just checked, because its pid is then positive; with a pid
// of 0 the signal would go to this tool's own group. The minus sign addresses a whole process
// group, which launch created with setsid, so processes the app started in that group are
// signalled too.
int terminateApp(const DeviceState& state, const RunningApp& app)
{
    ::kill(-app.pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + kTerminateGrace;
    // The start time is compared on each round, so if the pid passes to another process the wait
    // ends and the SIGKILL below is not sent.
    while (isProcessAlive(app.pid, app.startTime) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (isProcessAlive(app.pid, app.startTime))
        ::kill(-app.pid, SIGKILL);
    // The end is not awaited after SIGKILL. The record and socket are removed either way, so later
    // lookups no longer find the app.
    state.forgetRunningApp(app.bundleId);
    std::error_code error;
    fs::remove(app.socketPath, error);
    return 0;
}

int shutdown(const DeviceState& state, const std::vector<std::string>& args, std::ostream& err)
{
    if (args.size() != 1)
        return usage(err, "Usage: simctl shutdown <device|all>");
    Device device = state.device();
    // "all" skips the check of the state and so succeeds even when the device is already shut
    // down. With "booted" a device that is down fails in resolve with 148, so 149 is reached only
    // by UDID or name.
    if (args[0] != "all") {
        auto resolved = state.resolve(args[0]);
        if (!resolved)
            return fail(err, resolved.error(), 148);
        if (!resolved->booted)
            return fail(err, {"state", "Unable to shutdown device in current state: Shutdown"}, 149);
    }
    // The apps are ended before the device is saved as shut down. runningApps returns a list of
    // its own, so removing record files inside the loop does not disturb it.
    for (auto& app : state.runningApps())
        terminateApp(state, app);
    device.booted = false;
    auto saved = state.saveDevice(device);
    return saved ? 0 : fail(err, saved.error());
}

// Resolves the device for verbs that need it running. Their callers report its errors with status
// 1, unlike the 148 and 149 of boot and shutdown.
tessik::Result<Device> bootedDevice(const DeviceState& state, const std::string& argument)
{
    auto device = state.resolve(argument);
    if (!device)
        return device.error();
    if (!device->booted)
        return tessik::Error {"state", "Unable to lookup in current state: Shutdown"};
    return device;
}

int install(const DeviceState& state, const std::vector<std::string>& args, std::ostream& err)
{
    if (args.size() != 2)
        return usage(err, "Usage: simctl install <device> <path to .app>");
    auto device = bootedDevice(state, args[0]);
    if (!device)
        return fail(err, device.error());
    // Made absolute because the path is stored and later runs may start in another folder. The
    // bundle is not copied: launch runs the executable from where it lies now.
    fs::path bundle = fs::absolute(args[1]);
    std::ifstream infoFile(bundle / "Info.json");
    Json info = Json::parse(infoFile, nullptr, false);
    // A missing file or broken JSON gives a discarded value, which fails the is_object test, so
    // these cases need no message of their own.
    if (!infoFile || !info.is_object() || !info.contains("CFBundleIdentifier") || !info["CFBundleIdentifier"].is_string()
        || !info.contains("CFBundleExecutable") || !info["CFBundleExecutable"].is_string())
        return fail(err, {"bundle", "Missing bundle identifier or executable in " + (bundle / "Info.json").string()});
    std::string bundleId = info["CFBundleIdentifier"];
    std::string executableName = info["CFBundleExecutable"];
    // The identifier goes into the names of the record, socket and log files, so it must be valid
    // as a file name. A slash is refused in the executable's name so that it names an entry
    // directly in the bundle folder.
    if (!isValidBundleId(bundleId) || executableName.empty() || executableName.find('/') != std::string::npos)
        return fail(err, {"bundle", "Invalid bundle identifier or executable name in " + (bundle / "Info.json").string()});
    fs::path executable = bundle / executableName;
    if (::access(executable.c_str(), X_OK) != 0)
        return fail(err, {"bundle", "The executable " + executable.string() + " is missing or not executable"});
    auto saved = state.saveInstalledApp({bundleId, bundle, executable});
    return saved ? 0 : fail(err, saved.error());
}

// The installed apps as a property list keyed by bundle identifier, with one system app as
// a real device has many.
int listApps(const DeviceState& state, const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1)
        return usage(err, "Usage: simctl listapps <device>");
    auto device = bootedDevice(state, args[0]);
    if (!device)
        return fail(err, device.error());
    Json apps = Json::object();
    apps["com.apple.mobilesafari"] = Json {{"ApplicationType", "System"}, {"CFBundleIdentifier", "com.apple.mobilesafari"},
        {"CFBundleDisplayName", "Safari"}, {"CFBundleName", "MobileSafari"}};
    for (const auto& [bundleId, app] : state.installedApps()) {
        // Read at each listing, so the names follow the bundle's present Info.json. If that file
        // is gone, the app is still listed with the identifier and path from its record.
        std::ifstream infoFile(app.bundlePath / "Info.json");
        Json info = Json::parse(infoFile, nullptr, false);
        Json entry {{"ApplicationType", "User"}, {"CFBundleIdentifier", bundleId}, {"Path", app.bundlePath.string()}};
        for (const char* key : {"CFBundleDisplayName", "CFBundleName", "CFBundleExecutable"})
            if (info.is_object() && info.contains(key) && info[key].is_string())
                entry[key] = info[key];
        apps[bundleId] = std::move(entry);
    }
    out << toXmlPlist(apps);
    return 0;
}

// The child's environment: ours, with every SIMCTL_CHILD_ variable passed on without its
// prefix (the inserted-libraries variable becomes the preload list), plus the device's own.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& extra)
{
    std::map<std::string, std::string> variables;
    // Collected apart from the plain variables because the environment has no fixed order: added
    // directly, a plain variable met later would overwrite the passed one.
    std::map<std::string, std::string> passed;
    for (char** entry = environ; *entry; ++entry) {
        std::string item = *entry;
        // Only the first "=" splits the entry, so a value may contain more of them.
        auto equals = item.find('=');
        if (equals == std::string::npos)
            continue;
        std::string name = item.substr(0, equals), value = item.substr(equals + 1);
        if (name.starts_with(kChildPrefix)) {
            std::string target = name.substr(std::strlen(kChildPrefix));
            if (target == "DYLD_INSERT_LIBRARIES")
                target = "LD_PRELOAD";
            // A variable called just SIMCTL_CHILD_ has no name left after the cut and is dropped.
            if (!target.empty())
                passed[target] = value;
        } else {
            variables[name] = value;
        }
    }
    // Later layers win: with PATH=/a and SIMCTL_CHILD_PATH=/b the app gets PATH=/b, and the
    // entries in extra override both. This way the socket path chosen by launch cannot be replaced
    // from outside.
    for (auto& [name, value] : passed)
        variables[name] = value;
    for (auto& [name, value] : extra)
        variables[name] = value;
    std::vector<std::string> result;
    for (auto& [name, value] : variables)
        result.push_back(name + "=" + value);
    return result;
}

int launch(const DeviceState& state, const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> positional;
    bool terminateRunning = false;
    for (auto& a : args) {
        // Words with "--" are options of this tool only until the device and the bundle identifier
        // have been seen; later ones belong to the app. In "--terminate-running-process booted
        // com.a --x 1" the app receives "--x" and "1". Other options in front are skipped without
        // an error.
        if (!(a.starts_with("--") && positional.size() < 2))
            positional.push_back(a);
        else if (a == "--terminate-running-process")
            terminateRunning = true;
    }
    if (positional.size() < 2)
        return usage(err, "Usage: simctl launch <device> <bundle identifier> [arguments]");
    auto device = bootedDevice(state, positional[0]);
    if (!device)
        return fail(err, device.error());
    const std::string& bundleId = positional[1];
    auto apps = state.installedApps();
    auto installed = apps.find(bundleId);
    if (installed == apps.end())
        return fail(err, {"not-installed", "The request to open \"" + bundleId + "\" failed. The application is not installed."}, 4);
    // An app that is already running is not started twice: its pid is printed with status 0, and
    // the arguments of this call do not reach it. With the option set, the old process is ended
    // first and a new one started.
    if (auto running = state.runningApp(bundleId)) {
        if (!terminateRunning) {
            out << bundleId << ": " << running->pid << '\n';
            return 0;
        }
        terminateApp(state, *running);
    }

    std::error_code error;
    auto socketPath = state.socketPathFor(bundleId);
    auto logPath = state.logPathFor(bundleId);
    fs::create_directories(socketPath.parent_path(), error);
    fs::create_directories(logPath.parent_path(), error);
    // A socket file left by an earlier run would make a later bind to the same path fail, and
    // clients would take it for a sign that the app is ready.
    fs::remove(socketPath, error);

    auto environment = childEnvironment({{kInputSocketVariable, socketPath.string()}, {"SIMKIT_DEVICE_NAME", device->name},
        {kInputJournalVariable, state.journalPath().string()}});
    // By convention the first argument is the program itself; the words after the bundle
    // identifier follow unchanged.
    std::vector<std::string> argv {installed->second.executable.string()};
    argv.insert(argv.end(), positional.begin() + 2, positional.end());

    // These arrays point into the strings of environment and argv, which must not change until
    // execve. They are built before the fork, so the child has only system calls left to make.
    std::vector<char*> envp, argp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    int report[2];
    // The pipe tells the parent whether execve worked. Close-on-exec shuts the child's end when
    // the app starts, while a failed execve leaves it open for sending the error number.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(err, {"spawn", std::strerror(errno)});
    pid_t pid = ::fork();
    if (pid < 0)
        return fail(err, {"spawn", std::strerror(errno)});
    // setsid gives the child its own session and process group. It is thereby detached from the
    // caller's terminal, and its pid is also the group number that terminateApp signals.
    if (pid == 0) {
        ::close(report[0]);
        ::setsid();
        int in = ::open("/dev/null", O_RDONLY);
        // Opened for appending, so the output of successive launches of one app gathers in the
        // same log, with standard output and standard error together. If the log cannot be opened,
        // the app keeps the outputs of this tool.
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in >= 0)
            ::dup2(in, 0);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        if (::chdir(installed->second.bundlePath.c_str()) != 0) {
            // Start in the bundle when possible; the app does not depend on it.
        }
        ::execve(argp[0], argp.data(), envp.data());
        // Reached only when execve failed. errno is saved first, because the write may change it,
        // and _exit leaves without flushing the output buffers copied from the parent, which would
        // otherwise be printed twice.
        int code = errno;
        (void)!::write(report[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(report[1]);
    // The parent has just closed its own write end, without which read would not see the end of
    // the pipe. A read of 0 bytes means the app was started, and a whole int is the error number
    // from the child. A read interrupted by a signal is repeated.
    int code = 0;
    ssize_t got;
    do
        got = ::read(report[0], &code, sizeof code);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // waitpid collects the failed child so that it does not stay behind as a zombie. An app that
    // started is not waited for, as it goes on running after this tool has ended.
    if (got == sizeof code) {
        ::waitpid(pid, nullptr, 0);
        return fail(err, {"spawn", "The request to open \"" + bundleId + "\" failed: " + std::strerror(code)}, 4);
    }

    // The new app gets one more than the highest serial still running, which puts it in front:
    // with 3 and 5 running it gets 6, and with none it gets 1. Numbers may come back after apps
    // end, since only the order among live apps counts.
    long long serial = 0;
    for (auto& app : state.runningApps())
        serial = std::max(serial, app.launchSerial);
    // A process keeps its pid and start time through execve, so the values read here belong to the
    // app itself. If it has already ended, the start time is 0 and the next runningApps drops the
    // record.
    auto saved = state.saveRunningApp({bundleId, pid, processStartTime(pid), socketPath.string(), serial + 1});
    if (!saved)
        return fail(err, saved.error());
    out << bundleId << ": " << pid << '\n';
    return 0;
}

int openUrl(const DeviceState& state, const std::vector<std::string>& args, std::ostream& err)
{
    if (args.size() != 2)
        return usage(err, "Usage: simctl openurl <device> <URL>");
    auto device = bootedDevice(state, args[0]);
    if (!device)
        return fail(err, device.error());
    // The URL goes to whichever app is in front; no app is looked up by the URL's scheme. The
    // request is made once, without waiting for an app that is still starting.
    auto app = state.foregroundApp();
    if (!app)
        return fail(err, {"no-app", "No app is running to open " + args[1]});
    auto answer = sendInputRequest(app->socketPath, Json {{"command", "openURL"}, {"url", args[1]}}.dump(), std::chrono::seconds(10));
    if (!answer)
        return fail(err, answer.error());
    Json reply = Json::parse(*answer, nullptr, false);
    // A reply without "ok" counts as a refusal. The app's own message is preferred, and the fixed
    // text is used when the reply has none or is not an object.
    if (!reply.is_object() || !reply.value("ok", false))
        return fail(err, {"openurl", reply.is_object() ? reply.value("message", std::string("Opening the URL failed")) : "Opening the URL failed"});
    return 0;
}

int terminate(const DeviceState& state, const std::vector<std::string>& args, std::ostream& err)
{
    if (args.size() != 2)
        return usage(err, "Usage: simctl terminate <device> <bundle identifier>");
    auto device = bootedDevice(state, args[0]);
    if (!device)
        return fail(err, device.error());
    // An app that has ended by itself counts as not running, because the lookup checks the process
    // and drops its record first.
    auto running = state.runningApp(args[1]);
    if (!running)
        return fail(err, {"not-running", "The request to terminate \"" + args[1] + "\" failed. found nothing to terminate"}, 3);
    return terminateApp(state, *running);
}

// spawn <device> launchctl list: the device's launchd jobs as the real tool prints them, a
// header line and "<pid>\t<status>\t<label>" per job, running apps under their
// "UIKitApplication:<bundle>[<id>][rb-legacy]" label after a few system jobs.
int spawn(const DeviceState& state, const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 3 || args[1] != "launchctl" || args[2] != "list")
        return usage(err, "Usage: simctl spawn <device> launchctl list");
    auto device = bootedDevice(state, args[0]);
    if (!device)
        return fail(err, device.error());
    out << "PID\tStatus\tLabel\n";
    out << "-\t0\tcom.apple.backboardd\n";
    out << "-\t0\tcom.apple.springboard.services\n";
    for (const auto& app : state.runningApps()) {
        char id[8];
        // Masking to 16 bits keeps the number to four hex digits, which fit the buffer with their
        // terminator: serial 18 gives "0012".
        std::snprintf(id, sizeof id, "%04x", static_cast<unsigned>(app.launchSerial & 0xffff));
        out << app.pid << "\t0\tUIKitApplication:" << app.bundleId << "[" << id << "][rb-legacy]\n";
    }
    return 0;
}

// Nothing running: the home screen, a plain wallpaper. Every capture of a screen of one size
// is the same picture, so it is drawn and compressed once and kept beside the device's state
// (a mirror that captures every few seconds would redo both each time), under a name that
// gives the wallpaper's colour and the size.
tessik::Result<std::vector<std::uint8_t>> homeScreenPng(const DeviceState& state)
{
    constexpr Color kWallpaper {0.12, 0.16, 0.3, 1};
    // The kept picture is a few kilobytes; a larger file is not ours and is drawn over.
    constexpr std::size_t kLongestKept = 16 * 1024 * 1024;
    Screen const screen = Screen::main();
    // Rounded to the nearest whole pixel, because a fractional scale can put the product just
    // below one.
    int const width = static_cast<int>(std::lround(screen.bounds.width() * screen.scale));
    int const height = static_cast<int>(std::lround(screen.bounds.height() * screen.scale));
    char name[64];
    // The colour parts are scaled to 0 to 255 and written as two hex digits each: red 0.12 gives
    // 31, written 1f, and green 0.16 gives 41, written 29. A new colour or screen size thus gets a
    // new file, and an old picture is not reused for it.
    std::snprintf(name, sizeof name, "home-screen-%02x%02x%02x-%dx%d.png", static_cast<int>(std::lround(kWallpaper.red * 255)),
                  static_cast<int>(std::lround(kWallpaper.green * 255)), static_cast<int>(std::lround(kWallpaper.blue * 255)),
                  width, height);
    // A kept file that is missing, too large or not a PNG leads to a new drawing, which then takes
    // its place.
    if (auto kept = state.keptBytes(name, kLongestKept); kept && tessik::isPng(*kept))
        return std::move(*kept);
    auto encoded = encodePng(Bitmap(width, height, kWallpaper));
    if (!encoded)
        return encoded.error();
    state.keepBytes(name, *encoded);
    return encoded;
}

int screenshot(const DeviceState& state, const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // io <device> screenshot [--type=png] <file>
    std::vector<std::string> positional;
    // Words with "--" are skipped wherever they stand, which leaves the device, the word
    // "screenshot" and the file.
    for (auto& a : args)
        if (!a.starts_with("--"))
            positional.push_back(a);
    if (positional.size() != 3 || positional[1] != "screenshot")
        return usage(err, "Usage: simctl io <device> screenshot <file>");
    auto device = bootedDevice(state, positional[0]);
    if (!device)
        return fail(err, device.error());
    std::vector<std::uint8_t> png;
    // An app in front draws its own screen and returns it as base64 text inside the JSON reply.
    // Without one the home screen is used, so a booted device can be captured before an app has
    // been launched.
    if (auto app = state.foregroundApp()) {
        auto answer = sendInputRequest(app->socketPath, R"({"command":"screenshot"})", std::chrono::seconds(20));
        if (!answer)
            return fail(err, answer.error());
        Json reply = Json::parse(*answer, nullptr, false);
        if (!reply.is_object() || !reply.value("ok", false) || !reply.contains("png") || !reply["png"].is_string())
            return fail(err, {"screenshot", reply.is_object() ? reply.value("message", std::string("Screenshot failed")) : "Screenshot failed"});
        auto bytes = tessik::base64Decode(reply["png"].get<std::string>());
        if (!bytes)
            return fail(err, {"screenshot", "The app sent a damaged screenshot"});
        png = std::move(*bytes);
    } else {
        auto home = homeScreenPng(state);
        if (!home)
            return fail(err, home.error());
        png = std::move(*home);
    }
    // Opened only once the picture is in hand, because opening empties the file: a failed capture
    // leaves an earlier picture untouched.
    std::ofstream file(positional[2], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!file)
        return fail(err, {"write", "Cannot write " + positional[2]});
    // This notice goes to err, so out carries just the line with the path.
    err << "Detected file type 'PNG' from extension\n";
    out << "Wrote screenshot to: " << positional[2] << '\n';
    return 0;
}

// The device's own environment variables that tools ask for: the main screen in pixels and
// its scale, as the simulated screen has them.
int getEnv(const DeviceState& state, const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 2)
        return usage(err, "Usage: simctl getenv <device> <variable name>");
    auto device = bootedDevice(state, args[0]);
    if (!device)
        return fail(err, device.error());
    auto screen = simkit::Screen::main();
    // Sizes are held in points, so they are multiplied by the scale: 393 points at scale 3 would
    // print 1179. Going through an integer keeps decimals and exponents out of the output.
    auto pixels = [&](double points) { return std::to_string(static_cast<long long>(points * screen.scale)); };
    if (args[1] == "SIMULATOR_MAINSCREEN_WIDTH")
        out << pixels(screen.bounds.width()) << '\n';
    else if (args[1] == "SIMULATOR_MAINSCREEN_HEIGHT")
        out << pixels(screen.bounds.height()) << '\n';
    else if (args[1] == "SIMULATOR_MAINSCREEN_SCALE")
        out << screen.scale << '\n';
    else
        return fail(err, {"getenv", "Simulator device environment variable " + args[1] + " is not set"});
    return 0;
}

}  // namespace

int runSimctl(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.empty())
        return usage(err, "Usage: simctl <list|boot|shutdown|install|listapps|getenv|launch|terminate|openurl|io|spawn> ...");
    // Opened before the verb is examined, so a state folder that cannot be determined is reported
    // even when the verb is unknown.
    auto state = DeviceState::open();
    if (!state)
        return fail(err, state.error());
    const std::string& verb = arguments[0];
    // The verb is left out, so in functions that take a device args[0] is that device.
    std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (verb == "list")
        return list(*state, rest, out, err);
    if (verb == "boot")
        return boot(*state, rest, err);
    if (verb == "shutdown")
        return shutdown(*state, rest, err);
    if (verb == "install")
        return install(*state, rest, err);
    if (verb == "listapps")
        return listApps(*state, rest, out, err);
    if (verb == "getenv")
        return getEnv(*state, rest, out, err);
    if (verb == "launch")
        return launch(*state, rest, out, err);
    if (verb == "terminate")
        return terminate(*state, rest, err);
    if (verb == "openurl")
        return openUrl(*state, rest, err);
    // The word after the device is still among the arguments, and screenshot itself refuses an io
    // operation other than its own.
    if (verb == "io")
        return screenshot(*state, rest, out, err);
    if (verb == "spawn")
        return spawn(*state, rest, out, err);
    return usage(err, "Unknown subcommand: " + verb);
}

}  // namespace simkit::tools
