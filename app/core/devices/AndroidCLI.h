#pragma once

// The Android command-line tool (`android`): where it is, and its installation from the
// vendor's install script.

#include "core/devices/Consent.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::Devices {

// Where the tool is looked for first, in order: the application's own copy, ~/.varnel/bin,
// the SDK's command-line tools, then Homebrew and /usr/local.
std::vector<std::string> androidCLICandidatePaths();
// The first candidate that is an executable file, else the trimmed answer of
// "which android" when it names one (a look takes up to 15 seconds). That answer is the
// first look's at the runner's PATH, kept while the program it names is still there: the
// device mirror and the prompts ask every few seconds, and a shell a time cost more than
// the rest of an idle minute.
std::optional<std::string> androidCLIPath();
// The same with "which android" asked anew, as after an install.
std::optional<std::string> androidCLIPathAnew();

struct AndroidCLIInstallResult {
    enum class Kind { ready, installed, permissionDenied, failed, urlUnreachable, notOnPath };
    Kind kind;
    std::string payload;  // the path, the command to run with more rights, or the output
    // The text shown for the outcome.
    std::string userMessage() const;
};

// "darwin_arm64" for "arm64" (or no answer), else "darwin_amd64".
std::string androidCLIPlatformName(const std::string& machine);
// <host>/android/cli/latest/<platform>/install.sh
std::string androidCLIInstallerURL(const std::string& host, const std::string& platform);
// The outcome read from the installer's output when the tool is still missing.
AndroidCLIInstallResult classifyInstallerOutput(const std::string& output, const std::string& retryCommand);

// Downloads the install script from `installerHost` into a private file, shows it through
// `consent` and runs it with bash; reports its steps through `onStatus`. An empty host
// gives urlUnreachable without a request.
AndroidCLIInstallResult installAndroidCLI(const std::string& installerHost, const Consent& consent,
                                          const std::function<void(const std::string&)>& onStatus);

}  // namespace varnel::Devices
