// The simctl side of the simulator bridge: screenshots, launch, stop, boot, and the
// staging of the probe library a launch inserts into the app.

#include "bridges/SimulatorBridge.h"

#include "Identifiers.h"
#include "common/Lines.h"
#include "common/Text.h"
#include "common/Base64.h"
#include "common/ShippedLayout.h"
#include "common/Uuid.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tessik::bridges {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Text shorter than the signature gives a shorter piece, which compares unequal, so empty input is
// simply no PNG.
bool isPng(std::string_view bytes) { return bytes.substr(0, kPngSignature.size()) == kPngSignature; }

// Nothing means the file could not be opened. An empty file gives an empty string, which
// screenshot rejects through isPng.
std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Copies into a file that must not exist yet (no link is followed, nothing is reused); why
// not, when it cannot.
std::optional<std::string> copyIntoNewFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    // Reads errno when called, so it has to be called straight after the system call that failed.
    auto failure = [](std::string_view doing, const std::filesystem::path& path) {
        return std::string(doing) + " " + path.string() + ": " + std::strerror(errno);
    };
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failure("cannot read", source);
    // Mode 0755 gives write permission to the owner alone, which isSafeStagedFile later demands.
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
    if (out < 0) {
        // The message is built before the source is closed, because close can change errno.
        auto problem = failure("cannot create", target);
        ::close(in);
        return problem;
    }
    char buffer[65536];
    std::optional<std::string> problem;
    while (!problem) {
        ssize_t count = ::read(in, buffer, sizeof buffer);
        // A read interrupted by a signal is repeated. Below, a negative count is an error and zero
        // is the end of the file; both leave the loop, but only the first sets a problem.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) problem = failure("cannot read", source);
        if (count <= 0) break;
        // write may take less than it was given, so the rest is offered again: after 4096 of 65536
        // bytes, the next call offers 61440.
        for (ssize_t written = 0; !problem && written < count;) {
            ssize_t step = ::write(out, buffer + written, static_cast<std::size_t>(count - written));
            if (step < 0 && errno == EINTR) continue;
            // A write that takes nothing counts as a failure too; otherwise this loop could turn
            // forever.
            if (step <= 0) problem = failure("cannot write", target);
            written += step > 0 ? step : 0;
        }
    }
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts. An earlier
    // problem is kept, as it is the cause.
    if (::close(out) != 0 && !problem) problem = failure("cannot write", target);
    // A partial copy must not stay behind: it would be a plain file of this user, and
    // resolveProbePath would accept it as a staged probe.
    if (problem) ::unlink(target.c_str());
    return problem;
}

// The staged file may be loaded into the app: ours, a plain file, writable by us alone.
bool isSafeStagedFile(const std::filesystem::path& path) {
    struct stat info {};
    // lstat judges a link itself and not its target, so a link fails the regular-file test. Mode
    // 0755 passes, while 0775 fails for its group write bit.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

// A given id is used even when it is empty; callers then refuse it through isValidUdid. Only a
// missing id falls back to the session default and then to "booted".
std::string SimulatorBridge::deviceFor(const std::optional<std::string>& udid) const {
    if (udid) return *udid;
    return defaults().simulatorId.value_or("booted");
}

std::optional<std::string> SimulatorBridge::bundleFor(const std::optional<std::string>& bundleId) const {
    auto bundle = bundleId ? bundleId : defaults().bundleId;
    // A bundle id given as an empty string counts as none and does not fall back to the session
    // default.
    if (!bundle || bundle->empty()) return std::nullopt;
    return bundle;
}

Screenshot SimulatorBridge::screenshot() {
    if (isAndroidMode()) return adbScreenshot();
    auto udid = resolveUDID();
    if (!udid) return {"Error: no simulator configured", std::nullopt};

    // simctl writes to a file, so each call gets a random name and two screenshots at once can't
    // overwrite each other.
    auto file = settings_.temporaryDirectory / ("tessik_screenshot_" + Uuid::random().toString() + ".png");
    auto output = runTool({"xcrun", "simctl", "io", *udid, "screenshot", file.string()}, settings_.commandTimeout);
    // Read before the removal below, which runs whether or not the tool succeeded, so no image is
    // left in the temporary folder.
    auto image = output ? readWholeFile(file) : std::nullopt;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    // An empty or broken file is no screenshot.
    if (!image || !isPng(*image)) return {"Screenshot failed", std::nullopt};
    return {"Screenshot captured (" + std::to_string(image->size()) + " bytes)", base64Encode(*image)};
}

// Checks both identifiers before any work, then stages the probe if asked and runs simctl. A probe
// that can't be staged does not stop the launch: the app starts without it and the answer says
// why.
AppLaunch SimulatorBridge::launchApp(const std::optional<std::string>& bundleId, const std::optional<std::string>& udid,
                                     ProbeInjection injection, RunningApp running) {
    auto bundle = bundleFor(bundleId);
    if (!bundle) return {"Error: no bundleId set. Call session_set_defaults first."};
    if (!isValidBundleId(*bundle)) return {invalidField("bundleId")};
    auto device = deviceFor(udid);
    if (!isValidUdid(device)) return {invalidField("simulatorId")};

    // Three states matter below: no value means no probe was asked for, a value without a path
    // means staging failed, and a value with a path means the probe is inserted.
    std::optional<StagedProbe> probe;
    if (injection == ProbeInjection::With) probe = resolveProbePath();
    std::vector<std::string> arguments{"xcrun", "simctl", "launch"};
    // Libraries are inserted when a process starts, so an app already running has to end first to
    // get the probe. With no probe to insert, a running app is left alone even for Relaunch.
    if (running == RunningApp::Relaunch && probe && probe->path) arguments.emplace_back("--terminate-running-process");
    arguments.insert(arguments.end(), {device, *bundle});
    ProcessRequest request{.arguments = std::move(arguments),
                           .errorStream = ErrorStream::MergedIntoOutput,
                           .timeout = settings_.commandTimeout};
    // simctl removes the SIMCTL_CHILD_ prefix and sets the rest in the app's environment, where
    // the dynamic loader reads it. Without the prefix the variable would not reach the app.
    if (probe && probe->path) request.environment["SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"] = probe->path->string();

    auto result = runner_.run(request);
    if (!result || result->timedOut || !isValidUtf8(result->standardOutput)) return {"Failed to launch app"};
    AppLaunch launch{trimmed(result->standardOutput), result->exitStatus == 0, probe && probe->path};
    // The staging problem is added only to a launch that worked; after a failed one, simctl's own
    // text stands alone.
    if (launch.launched && probe && !probe->path) {
        launch.probeProblem = probe->problem;
        launch.text += (launch.text.empty() ? "" : "\n") + ("Launched without TessikProbe: " + probe->problem);
    }
    return launch;
}

std::string SimulatorBridge::stopApp(const std::optional<std::string>& bundleId, const std::optional<std::string>& udid) {
    auto bundle = bundleFor(bundleId);
    if (!bundle) return "Error: no bundleId";
    if (!isValidBundleId(*bundle)) return invalidField("bundleId");
    auto device = deviceFor(udid);
    if (!isValidUdid(device)) return invalidField("simulatorId");
    auto result = runCommand({"xcrun", "simctl", "terminate", device, *bundle}, settings_.commandTimeout);
    // Only a run that did not finish properly or gave unreadable output ends here. When simctl
    // itself refuses, its merged error text is returned further down.
    if (!result || result->timedOut || !isValidUtf8(result->standardOutput)) return "Failed";
    auto text = trimmed(result->standardOutput);
    // simctl says nothing when it succeeds.
    if (result->exitStatus == 0 && text.empty()) return "Stopped " + *bundle;
    return text;
}

std::optional<std::string> SimulatorBridge::listSimulators() {
    // The JSON from -j is handed on unparsed.
    return runTool({"xcrun", "simctl", "list", "devices", "available", "-j"}, settings_.commandTimeout);
}

std::string SimulatorBridge::bootSimulator(const std::optional<std::string>& udid) {
    auto device = deviceFor(udid);
    if (!isValidUdid(device)) return invalidField("simulatorId");
    return runTool({"xcrun", "simctl", "boot", device}, settings_.commandTimeout).value_or("Failed to boot simulator");
}

// Takes the first candidate that exists, copies it to a fixed name in the temporary folder and
// signs the copy, again on every call. When no candidate exists, a copy staged earlier is still
// used if it passes the ownership check.
StagedProbe SimulatorBridge::resolveProbePath() {
    const auto& folder = settings_.executableDirectory;
    // The order is the priority: places relative to the executable come before the one in the home
    // folder.
    const std::filesystem::path candidates[] = {
        folder / "../Resources" / shipped::kProbe,
        folder / shipped::kProbe,
        folder / ".." / shipped::kProbe,
        settings_.homeDirectory / ".varnel/bin" / shipped::kProbeFileName,
    };
    auto staged = settings_.temporaryDirectory / shipped::kProbeFileName;

    std::optional<std::filesystem::path> source;
    for (const auto& candidate : candidates) {
        std::error_code error;
        // The error_code form keeps a folder that can't be read from throwing; that candidate is
        // skipped.
        if (std::filesystem::exists(candidate, error)) {
            source = candidate;
            break;
        }
    }
    std::optional<std::string> notStaged;
    if (source) {
        // Removing first means the copy lands in a new file of ours, never through a
        // link or into a file someone else prepared.
        ::unlink(staged.c_str());
        notStaged = copyIntoNewFile(*source, staged);
        if (!notStaged) {
            // An ad-hoc signature; a failed signing leaves the copy usable.
            (void)runner_.run({.arguments = {settings_.codesignPath.string(), "--force", "--sign", "-", staged.string()},
                               .errorStream = ErrorStream::MergedIntoOutput,
                               .timeout = settings_.commandTimeout});
        }
    }
    // Decides on the file as it now stands, whatever happened above: a new copy, an earlier one or
    // something that could not be removed.
    if (isSafeStagedFile(staged)) return {staged, ""};
    std::error_code error;
    // symlink_status does not follow links, so a dangling link also counts as present. This comes
    // before notStaged because an obstacle that could not be removed, such as a directory, is the
    // real reason the copy failed.
    if (std::filesystem::exists(std::filesystem::symlink_status(staged, error)))
        return {std::nullopt, staged.string() + " is not a regular file of this user"};
    // A bundled probe was found: the answer names why it could not be staged, not "not found".
    if (notStaged) return {std::nullopt, "TessikProbe.dylib could not be staged: " + *notStaged};
    return {std::nullopt, "TessikProbe.dylib not found"};
}

}  // namespace tessik::bridges
