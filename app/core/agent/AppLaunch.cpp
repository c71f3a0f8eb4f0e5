/*
 * Starts the app under test ahead of a run, with a probe library inserted on a simulator or a
 * Frida bridge beside it on Android. launchAppWithProbe checks the identifiers and hands over to a
 * detached thread; prewarm then holds the device's lock while the platform's steps launch the app
 * and post the device defaults to TessikMCP. Bridge and tunnel processes live in one process-wide
 * holder behind a mutex, so they outlast the call that started them. Failed steps are mostly
 * written to the launch trace instead of being reported to the caller, and later steps still run.
 */
#include "core/agent/AppLaunch.h"

#include "common/ShippedLayout.h"
#include "core/devices/AndroidDevices.h"
#include "core/devices/AndroidTools.h"
#include "core/devices/AppleDevices.h"
#include "core/mcp/MCPService.h"
#include "core/platform/AppPaths.h"
#include "core/platform/Seams.h"
#include "core/platform/ShellQuote.h"
#include "common/Text.h"
#include "core/setup/SetupService.h"
#include "core/platform/PrivateFile.h"

#include "common/Characters.h"
#include "common/JsonCoding.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <thread>

namespace varnel::AppLaunch {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kProbeFileName = tessik::shipped::kProbeFileName;

// A null pointer selects the real clock; a caller that passes its own sleeper controls the fixed
// waits below.
Sleeper& sleeperOf(Sleeper* sleeper) { return sleeper ? *sleeper : Devices::realSleeper(); }

// Each event stays one line of the trace, whatever a tool printed or a caller passed.
std::string oneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        // The cast matters for UTF-8: where char is signed, the byte 0xC3 is -61, which is below
        // 0x20, and accented letters would be blanked.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return line;
}

bool isOurRegularFile(const fs::path& path) {
    // lstat does not follow links, so a symbolic link fails the regular-file test even when it
    // points at a file of this user.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// Copies `source` beside `target` under a fresh name and renames it over `target`, so a
// link or file someone else put at `target` is replaced, never written through.
bool copyReplacing(const fs::path& source, const fs::path& target) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // In the target's own folder, because rename replaces a file in one step only within a single
    // filesystem. mkstemp writes the final name into this string, which is the name used
    // afterwards.
    std::string staging = (target.parent_path() / (target.filename().string() + ".XXXXXX")).string();
    int out = ::mkstemp(staging.data());
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool copied = true;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Zero is the end of the file; a negative result is a real read error, and the partial
            // copy must not replace the target.
            copied = got == 0;
            break;
        }
        // write may accept less than asked: if 40,000 of 65,536 bytes are taken, the next round
        // starts at offset 40,000 with 25,536 left.
        for (ssize_t done = 0; done < got;) {
            ssize_t written = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                copied = false;
                break;
            }
            done += written;
        }
        if (!copied) break;
    }
    ::close(in);
    // mkstemp creates the file readable by its owner only, so the mode is set before the rename
    // and the target never appears without it. Both calls stand left of && so that they run even
    // after a failed copy; the descriptor must be closed either way.
    copied = ::fchmod(out, 0755) == 0 && copied;
    copied = ::close(out) == 0 && copied;
    // Until this succeeds the old target is untouched; on failure only the staging file is
    // removed.
    if (copied && ::rename(staging.c_str(), target.c_str()) == 0) return true;
    ::unlink(staging.c_str());
    return false;
}

// The capture bridge and the USB tunnel go on after the run or pre-warm that started them,
// until the application exits. One capture file means one bridge at a time.
struct KeptHelpers {
    // Guards all the fields below, which pre-warms of different devices may reach from different
    // threads.
    std::mutex mutex;
    std::string bridgeSerial;
    std::string bridgePackage;
    std::unique_ptr<tessik::ChildProcess> bridge;
    std::unique_ptr<tessik::ChildProcess> tunnel;
};

KeptHelpers& keptHelpers() {
    // Built on first use, which C++ makes thread-safe, and destroyed at normal program exit
    // together with the process handles it holds.
    static KeptHelpers helpers;
    return helpers;
}

// POSTs the device defaults to TessikMCP and traces a failure; success is silent.
void postDeviceDefaults(const nlohmann::ordered_json& body, const PrewarmOptions& options) {
    std::shared_ptr<HttpClient> client = options.http ? options.http : std::make_shared<CurlHttpClient>();
    // Trailing slashes are stripped so that the path is joined with exactly one, whether the
    // setting ends in none or several.
    std::string base = options.tessikMCPURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    HttpRequest request;
    request.method = "POST";
    request.url = base + "/devices/defaults";
    request.headers = MCPService::apiHeaders(request.url);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body.dump();
    request.timeout = 3s;
    request.maxResponseBytes = 64 * 1024;
    auto reply = client->send(request);
    if (!reply) {
        llog("Device defaults not posted to " + request.url + ": " + reply.error().message);
        return;
    }
    // Status 200 alone is not enough: a reply whose body has no string under "result" is traced as
    // not accepted.
    if (reply->status != 200 || !defaultsAccepted(reply->body)) {
        llog("Device defaults not accepted by " + request.url + " (HTTP " + std::to_string(reply->status) + ")");
    }
}

void prewarmSimulator(const std::string& udid, const std::string& bundleId, const PrewarmOptions& options) {
    Sleeper& sleeper = sleeperOf(options.sleeper);
    std::string booted = SetupService::shell("xcrun simctl list devices booted -j", 5).value_or("");
    // A plain text search in the JSON. If the command fails the text is empty, so the device
    // counts as not booted and a boot is tried.
    if (booted.find(udid) == std::string::npos) {
        llog("Sim " + udid + " not booted — booting");
        SetupService::shell("xcrun simctl boot " + shq(udid) + " 2>&1", 30);
        sleeper.sleep(3s);
    }
    // The app has to start as a new process, since inserted libraries are read only at process
    // start; one already running would go on without the probe.
    SetupService::shell("xcrun simctl terminate " + shq(udid) + " " + shq(bundleId) + " 2>/dev/null", 5);
    sleeper.sleep(500ms);

    // The marker then tells a run whether this launch's probe loaded.
    std::error_code ignored;
    fs::remove(readinessMarker(), ignored);
    auto probe = findProbeDylib();
    if (probe) {
        llog("Probe path: " + probe->string());
    } else {
        llog("WARN: findProbeDylib returned nil — launching without probe");
    }
    auto output = SetupService::shell(simulatorLaunchCommand(udid, bundleId, probe), 20);
    llog("simctl launch result: " + (output ? tessik::firstCharacters(*output, 200) : std::string("(no output)")));
    sleeper.sleep(2s);

    nlohmann::ordered_json body;
    body["simulatorId"] = udid;
    body["bundleId"] = bundleId;
    postDeviceDefaults(body, options);
}

void prewarmAndroid(const std::string& serial, const std::string& package, const PrewarmOptions& options) {
    // Tries the conventional activity name first, so com.example.app becomes
    // com.example.app/.MainActivity. An app whose activity has another name is left to the monkey
    // call below.
    if (auto start = AndroidTools::adbShellCommand(serial, {"am", "start", "-n", package + "/.MainActivity"})) {
        SetupService::shell(*start + " 2>/dev/null", 5);
    }
    // Sends one event limited to the launcher category, which opens the package's launcher
    // activity without knowing its name.
    if (auto monkey = AndroidTools::adbShellCommand(
            serial, {"monkey", "-p", package, "-c", "android.intent.category.LAUNCHER", "1"})) {
        SetupService::shell(*monkey + " 2>/dev/null", 5);
    }
    llog("launchAppWithProbe Android launch dispatched");

    nlohmann::ordered_json body;
    body["androidSerial"] = serial;
    body["bundleId"] = package;
    postDeviceDefaults(body, options);
    llog("Posted androidSerial=" + serial + " bundleId=" + package + " to TessikMCP");
    // Comes last and still under the device lock taken in prewarm, so a second pre-warm of this
    // device waits for the bridge as well.
    ensureFridaBridge(serial, package, options.capture);
}

// Asked by launchAppWithProbe and again by prewarm, which can also be called directly. The values
// go into shell commands and device calls, so both must pass.
bool identifiersValid(const std::string& deviceId, bool isAndroid, const std::string& bundleId) {
    return isAndroid ? isValidSerial(deviceId) && isValidPackageName(bundleId)
                     : isValidUdid(deviceId) && isValidBundleId(bundleId);
}

}  // namespace

fs::path stagedProbePath() { return AppPaths::tmpDir() / kProbeFileName; }
fs::path readinessMarker() { return AppPaths::tmpDir() / "tessprobe_ready"; }
fs::path launchTracePath() { return AppPaths::tmpDir() / "varnel-launch.log"; }

void llog(std::string_view message) { appendTraceLine(launchTracePath(), oneLine(message)); }

// Finds bundleId as a whole name, not as part of a longer one. For com.example.app,
// "UIKitApplication:com.example.app[12" matches, since ':' and '[' cannot belong to a name, while
// "com.example.app.helper" fails on the following dot.
bool launchctlListHas(std::string_view listing, std::string_view bundleId) {
    if (bundleId.empty()) return false;
    auto partOfName = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    };
    // Goes on one character further after a rejected hit, so a longer name earlier in the listing
    // does not hide the exact one.
    for (auto at = listing.find(bundleId); at != std::string_view::npos; at = listing.find(bundleId, at + 1)) {
        auto end = at + bundleId.size();
        if ((at == 0 || !partOfName(listing[at - 1])) && (end == listing.size() || !partOfName(listing[end]))) {
            return true;
        }
    }
    return false;
}

bool isAppRunning(const std::string& udid, const std::string& bundleId) {
    // False also when the identifiers are refused or the command fails, so it does not prove that
    // the app is stopped.
    if (!isValidUdid(udid) || !isValidBundleId(bundleId)) return false;
    auto listing = SetupService::shell("xcrun simctl spawn " + shq(udid) + " launchctl list 2>/dev/null", 15);
    return listing && launchctlListHas(*listing, bundleId);
}

std::string simulatorLaunchCommand(const std::string& udid, const std::string& bundleId,
                                   const std::optional<fs::path>& probe) {
    // Error output is merged in, so the launch trace shows why simctl failed.
    std::string command = "xcrun simctl launch " + shq(udid) + " " + shq(bundleId) + " 2>&1";
    // simctl hands variables with the SIMCTL_CHILD_ prefix to the launched app without the prefix,
    // so the library is loaded into the app and not into simctl itself.
    return probe ? "SIMCTL_CHILD_DYLD_INSERT_LIBRARIES=" + shq(probe->string()) + " " + command : command;
}

bool defaultsAccepted(std::string_view replyBody) {
    // The one bounded reader: a reply of millions of tiny values builds no tree.
    auto answer = tessik::json::parse(replyBody);
    if (!answer || !answer->is_object()) return false;
    auto result = answer->find("result");
    return result != answer->end() && result->is_string();
}

std::optional<SimInfo> pickBootedSimulator(std::string_view simctlJson, const std::optional<std::string>& preferredUDID) {
    auto booted = Devices::parseBootedSimulatorsInListOrder(simctlJson);
    if (!booted || booted->empty()) return std::nullopt;
    // The first in list order is the fallback. With A and B booted, preferring B gives B, while
    // preferring C, which is not booted, gives A.
    auto chosen = booted->begin();
    if (preferredUDID) {
        auto preferred = std::find_if(booted->begin(), booted->end(),
                                      [&](const auto& simulator) { return simulator.udid == *preferredUDID; });
        if (preferred != booted->end()) chosen = preferred;
    }
    return SimInfo{chosen->name, chosen->udid};
}

std::optional<SimInfo> detectBootedSimulator(const std::optional<std::string>& preferredUDID) {
    auto output = SetupService::shell("xcrun simctl list devices booted -j", 15);
    return output ? pickBootedSimulator(*output, preferredUDID) : std::nullopt;
}

std::vector<fs::path> probeCandidates() {
    // The order is the priority, as findProbeDylib takes the first entry that is a regular file.
    std::vector<fs::path> candidates = {AppPaths::bundleDir() / "Resources" / tessik::shipped::kProbe};
    fs::path serverFolder = fs::path(MCPService::tessikMCPPath()).parent_path();
    // A bare file name has no parent folder; without this check the entries below would be looked
    // up relative to the current directory.
    if (!serverFolder.empty()) {
        candidates.push_back(serverFolder / kProbeFileName);
        // Where TessikMCP itself looks: the Bundled/ folder beside it.
        candidates.push_back(serverFolder / tessik::shipped::kProbe);
        candidates.push_back(serverFolder / ".." / "Resources" / tessik::shipped::kProbe);
    }
    candidates.push_back(AppPaths::home() / ".varnel" / "bin" / kProbeFileName);
    return candidates;
}

std::optional<fs::path> stageProbe(const fs::path& source) {
    const fs::path staged = stagedProbePath();
    if (copyReplacing(source, staged)) return staged;
    std::error_code ignored;
    // After a failed copy no older staged probe remains, unlike in findProbeDylib, which may fall
    // back to one.
    fs::remove(staged, ignored);  // unlinks a link, never what it points at
    return std::nullopt;
}

std::optional<fs::path> findProbeDylib(const std::vector<fs::path>& candidates) {
    const fs::path staged = stagedProbePath();
    // The fallback accepts only a regular file owned by this user, since the staged path lies in a
    // temporary folder.
    auto ownStagedCopy = [&]() -> std::optional<fs::path> {
        return isOurRegularFile(staged) ? std::optional<fs::path>(staged) : std::nullopt;
    };
    auto source = std::find_if(candidates.begin(), candidates.end(), [](const fs::path& candidate) {
        std::error_code error;
        return fs::is_regular_file(candidate, error);
    });
    if (source == candidates.end()) return ownStagedCopy();
    // Only the first candidate found is tried; if copying it fails, the earlier staged copy is
    // used, not the next candidate.
    if (!copyReplacing(*source, staged)) return ownStagedCopy();
    (void)CodesignSigner().signAdHoc(staged);  // an unsigned copy still loads in the simulator
    return staged;
}

std::unique_lock<std::mutex> lockDevice(const std::string& deviceId) {
    // Never destroyed: a pre-warm still running at exit may reach for its lock.
    static auto* registryMutex = new std::mutex;
    static auto* locks = new std::map<std::string, std::mutex>;
    std::mutex* lock = nullptr;
    {
        std::lock_guard<std::mutex> guard(*registryMutex);
        // Creates the mutex on first use. Entries are not removed and std::map does not move its
        // nodes, so the pointer stays valid after the registry is unlocked.
        lock = &(*locks)[deviceId];
    }
    // Taken outside the registry lock, so waiting for one device does not block the others. A
    // thread that already holds this device's lock must not ask again.
    return std::unique_lock<std::mutex>(*lock);
}

void launchAppWithProbe(const std::string& deviceId, bool isAndroid, const std::string& bundleId,
                        PrewarmOptions options) {
    if (deviceId.empty() || bundleId.empty()) {
        llog("launchAppWithProbe early return — deviceId=" + deviceId + " bundleId=" + bundleId);
        return;
    }
    if (!identifiersValid(deviceId, isAndroid, bundleId)) {
        llog("launchAppWithProbe refused — the device or app identifier has characters that are not allowed");
        return;
    }
    llog("launchAppWithProbe ENTER — deviceId=" + deviceId + " android=" + (isAndroid ? "true" : "false") +
         " bundleId=" + bundleId);
    // Everything is captured by value because the thread outlives this call and nothing joins it.
    // A sleeper passed in options is only a pointer, so it must live until the pre-warm ends.
    std::thread([deviceId, isAndroid, bundleId, options = std::move(options)] {
        prewarm(deviceId, isAndroid, bundleId, options);
    }).detach();
}

void prewarm(const std::string& deviceId, bool isAndroid, const std::string& bundleId, const PrewarmOptions& options) {
    if (!identifiersValid(deviceId, isAndroid, bundleId)) return;
    // Held to the end of the function, so two pre-warms of one device run one after the other and
    // do not terminate each other's launch.
    auto deviceLock = lockDevice(deviceId);
    if (isAndroid) {
        prewarmAndroid(deviceId, bundleId, options);
    } else {
        prewarmSimulator(deviceId, bundleId, options);
    }
}

void ensureFridaBridge(const std::string& serial, const std::string& packageName,
                       const Devices::CaptureChainOptions& options) {
    if (!isValidSerial(serial) || !isValidPackageName(packageName)) return;
    auto& kept = keptHelpers();
    std::unique_ptr<tessik::ChildProcess> stale;
    {
        std::lock_guard<std::mutex> guard(kept.mutex);
        // Reused only while it is alive and serves this package; otherwise the old bridge is taken
        // out and a new one is started.
        if (kept.bridge && kept.bridge->isRunning() && kept.bridgePackage == packageName) {
            llog("Frida bridge already running for " + packageName);
            return;
        }
        // Moved out under the lock but destroyed after it, so other threads do not wait while the
        // process ends.
        stale = std::move(kept.bridge);
    }
    stale.reset();  // ends the bridge of another package (or one that has died)
    llog("Ensuring frida-server on " + serial);
    bool serverRuns = Devices::ensureFridaServer(serial, options,
                                                 [](const std::string& status) { llog("[frida-server] " + status); });
    // The app is already launched by then; only the bridge is given up, and none is kept.
    if (!serverRuns) {
        llog("Frida unavailable on this emulator (adb root blocked, likely Google Play image). Agent will use CLI + adb "
             "directly.");
        return;
    }
    llog("Starting Frida bridge for " + packageName + " on " + serial);
    keepBridge(serial, packageName, Devices::startBridge(serial, packageName, options, [](const std::string& status) {
                   llog("[bridge] " + status);
               }));
}

void keepBridge(const std::string& serial, const std::string& packageName, std::unique_ptr<tessik::ChildProcess> bridge) {
    // A bridge that could not be started leaves the one already kept in place.
    if (!bridge) return;
    auto& kept = keptHelpers();
    // Declared before the guard on purpose: locals are destroyed in reverse order, so the mutex is
    // released first and the old process ends outside it.
    std::unique_ptr<tessik::ChildProcess> replaced;
    std::lock_guard<std::mutex> guard(kept.mutex);
    replaced = std::exchange(kept.bridge, std::move(bridge));
    kept.bridgeSerial = serial;
    kept.bridgePackage = packageName;
}

void keepTunnel(std::unique_ptr<tessik::ChildProcess> tunnel) {
    if (!tunnel) return;
    auto& kept = keptHelpers();
    // Same order as in keepBridge: the replaced tunnel is ended only after the mutex is free.
    std::unique_ptr<tessik::ChildProcess> replaced;
    std::lock_guard<std::mutex> guard(kept.mutex);
    replaced = std::exchange(kept.tunnel, std::move(tunnel));
}

}  // namespace varnel::AppLaunch
