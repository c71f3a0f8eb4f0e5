#include "varnel/testing/AndroidStandIn.h"

#include <fstream>
#include <iterator>

namespace varnel::testing {

namespace fs = std::filesystem;

namespace {

// Each case reads the device's state from a file in $HOME/adb.
constexpr char kAdb[] = R"(S="$HOME/adb"; echo "$*" >> "$S/log"
case "$*" in
  devices) printf 'List of devices attached\nemulator-5554\tdevice\n';;
  *'emu avd name') echo Pixel_7;;
  *pidof*) [ -f "$S/running" ] && echo 4242;;
  *'--version'*) [ -f "$S/device-version" ] && cat "$S/device-version";;
  *' root') [ -f "$S/no-root" ] && echo 'adbd cannot run as root in production builds' || echo 'restarting adbd as root';;
  *'test'*) [ -f "$S/device-version" ] || exit 1;;
  *'-D &'*) touch "$S/running";;
  *ro.build.tags*) [ -f "$S/play-image" ] && echo release-keys || echo test-keys;;
  *com.android.vending*) [ -f "$S/play-image" ] && echo package:com.android.vending;;
  *getprop*) echo '';;
  *) ;;
esac)";

void writeScript(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

}  // namespace

AndroidStandIn::AndroidStandIn(const ToolHome& tools) : home_(tools.home()) {
    fs::create_directories(home_ / "adb");
    writeScript(adb(), kAdb);
    writeScript(tools.localBin() / "python3",
                "case \"$1\" in\n"
                "  -c) case \"$2\" in *version*) cat \"$HOME/host-version\";; esac;;\n"
                "  *) exec '" + fakeBridgeExecutable().string() + "' \"$@\";;\n"
                "esac");
    setHostFridaVersion("16.7.3");
}

void AndroidStandIn::set(Fact fact, const std::string& text) { std::ofstream(factFile(fact)) << text; }

void AndroidStandIn::clear(Fact fact) {
    std::error_code ignored;
    fs::remove(factFile(fact), ignored);
}

void AndroidStandIn::setHostFridaVersion(const std::optional<std::string>& version) {
    std::error_code ignored;
    if (version) std::ofstream(home_ / "host-version") << *version << "\n";
    else fs::remove(home_ / "host-version", ignored);
}

fs::path AndroidStandIn::adb() const { return home_ / "Library/Android/sdk/platform-tools/adb"; }

std::string AndroidStandIn::adbLog() const {
    std::ifstream in(home_ / "adb" / "log");
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path AndroidStandIn::factFile(Fact fact) const {
    switch (fact) {
        case Fact::fridaRunning: return home_ / "adb" / "running";
        case Fact::deviceFridaVersion: return home_ / "adb" / "device-version";
        case Fact::rootRefused: return home_ / "adb" / "no-root";
        case Fact::googlePlayImage: return home_ / "adb" / "play-image";
    }
    return home_ / "adb" / "unknown";
}

}  // namespace varnel::testing
