#pragma once

// The Android command-line tool (`android`): only where it is, for now.

#include <optional>
#include <string>
#include <vector>

namespace varnel::SetupService {

// Where the tool is looked for first, in order: the application's own copy, ~/.varnel/bin,
// the SDK's command-line tools, then Homebrew and /usr/local.
std::vector<std::string> androidCLICandidatePaths();
// The first candidate that is an executable file, else the trimmed answer of
// "which android" when it names one; searched anew at every call (up to 15 seconds).
std::optional<std::string> androidCLIPath();

}  // namespace varnel::SetupService
