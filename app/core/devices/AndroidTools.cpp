/*
 * Works out where the Android tools are and builds the command lines and file paths for using
 * them, without running anything. The tool paths come from the environment, read at each call.
 * Lines for a shell are quoted word by word, and a serial is checked before it enters one.
 */
#include "core/devices/AndroidTools.h"

#include "core/platform/AppPaths.h"
#include "core/platform/ShellQuote.h"

#include "common/AndroidSdk.h"

namespace varnel::AndroidTools {

namespace fs = std::filesystem;

namespace {

std::string quotedWords(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) {
        if (!line.empty()) line += ' ';
        line += shq(word);
    }
    return line;
}

}  // namespace

std::vector<fs::path> sdkRoots() { return tessik::androidSdkRoots(tessik::AndroidSdkPlaces::fromEnvironment()); }

std::string adbPath() { return tessik::androidSdkTool(tessik::AndroidSdkPlaces::fromEnvironment(), "platform-tools/adb"); }

std::string emulatorPath() {
    return tessik::androidSdkTool(tessik::AndroidSdkPlaces::fromEnvironment(), "emulator/emulator");
}

std::optional<std::string> adbCommand(const std::optional<std::string>& serial, const std::vector<std::string>& arguments) {
    // No serial means a command without "-s"; a serial that fails the check means no command at
    // all.
    if (serial && !isValidSerial(*serial)) return std::nullopt;
    std::string command = shq(adbPath());
    if (serial) command += " -s " + shq(*serial);
    if (!arguments.empty()) command += " " + quotedWords(arguments);
    return command;
}

std::optional<std::string> adbShellCommand(const std::string& serial, const std::vector<std::string>& remoteArguments) {
    // Quoted twice on purpose: the joined words become one argument, which adbCommand quotes
    // again. The local shell removes the outer layer and the device's shell the inner one, so a
    // space or ";" inside a word stays part of that word on the device.
    return adbCommand(serial, {"shell", quotedWords(remoteArguments)});
}

fs::path captureFile() { return AppPaths::varnelDir() / "android-capture.json"; }

fs::path commandsFile() { return AppPaths::varnelDir() / "android-commands.json"; }

std::vector<std::string> bridgeArguments(const fs::path& script, const std::string& packageName, const std::string& serial) {
    // An argument vector, not a shell line, so its entries are left unquoted.
    return {"python3", script.string(), packageName, "--serial", serial};
}

}  // namespace varnel::AndroidTools
