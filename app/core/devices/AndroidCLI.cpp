/*
 * Finds the `android` tool and, when it is absent, installs it with the user's consent. A lookup
 * tries fixed places first and then a remembered answer of "which android", shared by all callers
 * behind a mutex. An install goes from lookup to consent, download, a second consent, the run, and
 * a lookup that bypasses the remembered answer. Whether that last lookup finds the tool decides
 * the outcome; the installer's output is read for a reason only when it does not.
 */
#include "core/devices/AndroidCLI.h"

#include "core/platform/AppPaths.h"
#include "core/platform/ScratchFolder.h"
#include "common/Text.h"
#include "core/platform/ShellQuote.h"
#include "core/setup/SetupService.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>

namespace varnel::Devices {

std::vector<std::string> androidCLICandidatePaths() {
    const std::string bundle = AppPaths::bundleDir().string();
    const std::string home = AppPaths::home().string();
    return {bundle + "/Contents/Resources/android-cli/bin/android",
            bundle + "/Contents/Resources/android-cli/android-bin",
            home + "/.varnel/bin/android",
            home + "/Library/Android/sdk/cmdline-tools/latest/bin/android",
            "/opt/homebrew/bin/android",
            "/usr/local/bin/android"};
}

namespace {

std::optional<std::string> whichAndroid() {
    auto answer = SetupService::shell("which android 2>/dev/null", 15);
    if (!answer) return std::nullopt;
    // "which" ends its answer with a newline, which would otherwise be taken as part of the file
    // name.
    auto path = tessik::trimmed(*answer);
    if (path.empty() || !SetupService::isExecutableFile(path)) return std::nullopt;
    return path;
}

// The answer of "which android" for the runner's PATH it was asked with; the PATH follows
// HOME and the process's own PATH only.
std::optional<std::string> androidOnPath(bool anew) {
    // An Answer without a path means "asked and not found", which is kept as well; an empty
    // `remembered` means nobody has asked yet.
    struct Answer {
        std::string searchPath;
        std::optional<std::string> path;
    };
    static std::mutex mutex;
    static std::optional<Answer> remembered;
    const std::string searchPath = SetupService::runnerSearchPath();
    {
        std::lock_guard lock(mutex);
        // An answer is reused only for the same search path. A found program is checked again on
        // disk, so a deleted one leads to a new look, while "not found" stands until the path
        // changes or a caller asks anew.
        if (!anew && remembered && remembered->searchPath == searchPath &&
            (!remembered->path || SetupService::isExecutableFile(*remembered->path)))
            return remembered->path;
    }
    // Run without the lock, so a slow shell does not hold up other threads. Two threads may then
    // both ask, and the one that finishes last leaves its answer.
    auto path = whichAndroid();
    std::lock_guard lock(mutex);
    remembered = Answer{searchPath, path};
    return path;
}

// The candidates are checked on disk at each call; `anew` affects only the fallback to "which
// android".
std::optional<std::string> findAndroidCLI(bool anew) {
    for (const auto& candidate : androidCLICandidatePaths())
        if (SetupService::isExecutableFile(candidate)) return candidate;
    return androidOnPath(anew);
}

}  // namespace

std::optional<std::string> androidCLIPath() { return findAndroidCLI(false); }

std::optional<std::string> androidCLIPathAnew() { return findAndroidCLI(true); }

}  // namespace varnel::Devices

namespace varnel::Devices {

namespace {

// Counted in characters, not bytes, by firstCharacters.
constexpr std::size_t kMessageCharacters = 120;
constexpr std::size_t kMaxScriptBytes = 1024 * 1024;

// The first `count` characters, never cutting one in two.
std::string firstCharacters(const std::string& text, std::size_t count) {
    // In UTF-8 a byte whose top two bits are 10 continues a character, so the inner loop carries
    // `at` past it. For "é!" and a count of 1, `at` goes to 1, then to 2 over the second byte of
    // "é", and both bytes are returned. A text shorter than the count comes back whole.
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

}  // namespace

// Only the shown text is shortened; payload keeps the full command or output for the caller.
std::string AndroidCLIInstallResult::userMessage() const {
    switch (kind) {
    case Kind::ready: return "Android CLI ready at " + payload;
    case Kind::installed: return "Installed at " + payload;
    case Kind::permissionDenied: return "Permission denied \u2014 " + firstCharacters(payload, kMessageCharacters);
    case Kind::failed: return "Install failed: " + firstCharacters(payload, kMessageCharacters);
    case Kind::urlUnreachable: return "Installer URL not reachable \u2014 check internet";
    case Kind::notOnPath: return "Install succeeded but `android` not on PATH \u2014 open a new terminal";
    }
    return {};
}

std::string androidCLIPlatformName(const std::string& machine) {
    return machine == "arm64" || machine.empty() ? "darwin_arm64" : "darwin_amd64";
}

std::string androidCLIInstallerURL(const std::string& host, const std::string& platform) {
    return host + "/android/cli/latest/" + platform + "/install.sh";
}

AndroidCLIInstallResult classifyInstallerOutput(const std::string& output, const std::string& retryCommand) {
    using Kind = AndroidCLIInstallResult::Kind;
    std::string lower = tessik::asciiLowercased(output);
    auto has = [&](const char* word) { return lower.find(word) != std::string::npos; };
    // The order decides when several words occur: an output with both "permission denied" and
    // "404" is permissionDenied. The search runs on the lowercased copy, so "EACCES" matches too,
    // while a failure carries the output as it was written.
    if (has("permission denied") || has("eacces")) return {Kind::permissionDenied, retryCommand};
    if (has("404") || has("not found")) return {Kind::urlUnreachable, {}};
    if (!output.empty()) return {Kind::failed, output};
    // Nothing was printed and the tool is still missing: the installer is taken to have worked,
    // with its program outside the search path.
    return {Kind::notOnPath, {}};
}

AndroidCLIInstallResult installAndroidCLI(const std::string& installerHost, const Consent& consent,
                                          const std::function<void(const std::string&)>& onStatus) {
    using Kind = AndroidCLIInstallResult::Kind;
    auto report = [&](const std::string& text) {
        if (onStatus) onStatus(text);
    };
    // Returns before any question or download, so asking again with the tool in place costs only
    // the lookup.
    if (auto path = androidCLIPath()) {
        report("Already installed");
        return {Kind::ready, *path};
    }
    if (installerHost.empty()) return {Kind::urlUnreachable, {}};
    // Trimmed because the trailing newline of "uname" would keep "arm64" from comparing equal and
    // select the other platform.
    std::string machine = tessik::trimmed(SetupService::shell("uname -m", 15).value_or(""));
    std::string platform = androidCLIPlatformName(machine);
    std::string url = androidCLIInstallerURL(installerHost, platform);
    // A missing consent function counts as a refusal, so nothing is downloaded unasked.
    if (!consent || !consent({"Download the Android CLI installer?", url})) return {Kind::failed, "Declined"};
    report("1/3 Downloading Android CLI (" + platform + ")...");

    // A private folder: nobody else can swap the script between download and run.
    ScratchFolder folder(AppPaths::tmpDir(), "android-cli");
    if (!folder.ok()) return {Kind::failed, "Could not create a private folder"};
    std::filesystem::path script = folder.path() / "install.sh";

    // "|| true" gives the line a zero exit status whatever curl does, and 2>&1 puts curl's message
    // into the answer. Success is therefore judged by the script file below, not by this call.
    std::string download = SetupService::shell("curl -fsSL --max-filesize " + std::to_string(kMaxScriptBytes) + " -o " +
                                                   shq(script.string()) + " -- " + shq(url) + " 2>&1 || true",
                                               240)
                               .value_or("");
    // A file that was never created leaves the stream failed and the text empty, so a missing and
    // an empty script take the same path.
    std::ifstream in(script, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::string retry = "curl -fsSL -o install.sh -- " + shq(url) + " && bash install.sh";
    // The stand-by text matters: an empty output would be classified as notOnPath, which tells the
    // user that the install succeeded.
    if (text.empty()) return classifyInstallerOutput(download.empty() ? "curl: download failed" : download, retry);
    if (!consent({"Run the Android CLI installer?", text})) return {Kind::failed, "Declined"};
    std::string output = SetupService::shell("bash " + shq(script.string()) + " 2>&1 || true", 240).value_or("");

    // The lookup at the start may have remembered "not found" for this same search path, and an
    // ordinary lookup would repeat it.
    if (auto path = androidCLIPathAnew()) {
        report("2/3 Running android init...");
        // The results of both follow-up commands are ignored: the tool is already there, and a
        // failure in them does not change the outcome.
        SetupService::shell(shq(*path) + " init 2>&1", 15);
        report("3/3 Installing Android skills...");
        SetupService::shell(shq(*path) + " skills add --all 2>&1", 30);
        report("Ready");
        return {Kind::installed, *path};
    }
    return classifyInstallerOutput(output, retry);
}

}  // namespace varnel::Devices
