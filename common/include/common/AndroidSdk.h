#pragma once

// Where the Android SDK's programs (adb, emulator) are on this machine. The application and
// TessikMCP search the same places in the same order, so both drive the same adb.

#include <filesystem>
#include <string>
#include <vector>

namespace tessik {

struct AndroidSdkPlaces {
    std::filesystem::path home;  // HOME
    std::string androidHome;     // ANDROID_HOME, empty when unset
    std::string searchPath;      // PATH

    static AndroidSdkPlaces fromEnvironment();
};

// ~/Library/Android/sdk (where a Mac keeps it), $ANDROID_HOME, ~/Android/Sdk.
std::vector<std::filesystem::path> androidSdkRoots(const AndroidSdkPlaces& places);

// The first executable `inSdk` (e.g. "platform-tools/adb") under the SDK folders, else the
// program of that name on the search path, else where a Mac keeps it (which then fails
// to start, naming the path).
std::filesystem::path androidSdkTool(const AndroidSdkPlaces& places, const std::filesystem::path& inSdk);

}  // namespace tessik
