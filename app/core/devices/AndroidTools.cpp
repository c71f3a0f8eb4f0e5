#include "core/devices/AndroidTools.h"

#include "core/platform/AppPaths.h"
#include "core/platform/ShellQuote.h"

#include <unistd.h>

#include <cstdlib>

namespace varnel::AndroidTools {

namespace fs = std::filesystem;

namespace {

std::string firstExecutable(const fs::path& inRoot) {
    for (const auto& root : sdkRoots()) {
        auto candidate = root / inRoot;
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return (sdkRoots().front() / inRoot).string();
}

std::string quotedWords(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) {
        if (!line.empty()) line += ' ';
        line += shq(word);
    }
    return line;
}

}  // namespace

std::vector<fs::path> sdkRoots() {
    auto home = AppPaths::home();
    std::vector<fs::path> roots = {home / "Library/Android/sdk"};
    if (const char* androidHome = std::getenv("ANDROID_HOME"); androidHome && *androidHome) roots.emplace_back(androidHome);
    roots.push_back(home / "Android/Sdk");
    return roots;
}

std::string adbPath() { return firstExecutable("platform-tools/adb"); }

std::string emulatorPath() { return firstExecutable("emulator/emulator"); }

std::optional<std::string> adbCommand(const std::optional<std::string>& serial, const std::vector<std::string>& arguments) {
    if (serial && !isValidSerial(*serial)) return std::nullopt;
    std::string command = shq(adbPath());
    if (serial) command += " -s " + shq(*serial);
    if (!arguments.empty()) command += " " + quotedWords(arguments);
    return command;
}

std::optional<std::string> adbShellCommand(const std::string& serial, const std::vector<std::string>& remoteArguments) {
    return adbCommand(serial, {"shell", quotedWords(remoteArguments)});
}

fs::path captureFile() { return AppPaths::varnelDir() / "android-capture.json"; }

fs::path commandsFile() { return AppPaths::varnelDir() / "android-commands.json"; }

std::vector<std::string> bridgeArguments(const fs::path& script, const std::string& packageName, const std::string& serial) {
    return {"python3", script.string(), packageName, "--serial", serial};
}

}  // namespace varnel::AndroidTools
