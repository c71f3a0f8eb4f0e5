#pragma once

#include "common/JsonCoding.h"
#include "common/Result.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simkit::tools {

// Overrides the folder that holds the simulated device (default $HOME/.simkit).
inline constexpr char kStateDirVariable[] = "SIMKIT_STATE_DIR";

// The one simulated device, its installed apps and the apps running on it, kept as JSON
// files in the state folder so that every tool invocation sees the same device.
struct Device {
    std::string udid;
    std::string name = "iPhone 15";
    std::string runtime = "com.apple.CoreSimulator.SimRuntime.iOS-17-5";
    std::string deviceType = "com.apple.CoreSimulator.SimDeviceType.iPhone-15";
    bool booted = false;
};

struct InstalledApp {
    std::string bundleId;
    std::filesystem::path bundlePath;  // the .app folder with Info.json
    std::filesystem::path executable;
};

struct RunningApp {
    std::string bundleId;
    int pid = 0;
    long long startTime = 0;  // the process's start time, so a reused pid is not taken for it
    std::string socketPath;
    long long launchSerial = 0;
};

class DeviceState {
public:
    // The state folder from the environment; an error when neither it nor HOME is set.
    static tessik::Result<DeviceState> open();
    explicit DeviceState(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // The device, created (shut down, with a new UDID) on first use.
    Device device() const;
    tessik::Result<void> saveDevice(const Device& device) const;

    // A device argument: "booted", the UDID or the name.
    tessik::Result<Device> resolve(const std::string& argument) const;

    std::map<std::string, InstalledApp> installedApps() const;
    tessik::Result<void> saveInstalledApp(const InstalledApp& app) const;

    // Apps whose process is still alive; records of ended ones are dropped.
    std::vector<RunningApp> runningApps() const;
    std::optional<RunningApp> runningApp(const std::string& bundleId) const;
    // The app launched last among those still running.
    std::optional<RunningApp> foregroundApp() const;
    tessik::Result<void> saveRunningApp(const RunningApp& app) const;
    void forgetRunningApp(const std::string& bundleId) const;

    std::filesystem::path socketPathFor(const std::string& bundleId) const;
    std::filesystem::path logPathFor(const std::string& bundleId) const;
    // Where the device's apps journal the input they perform (input-journal.jsonl).
    std::filesystem::path journalPath() const { return root_ / "input-journal.jsonl"; }

    // Bytes kept under `name` in the state folder for later calls: none when missing or
    // larger than `longest`. Kept whole or not at all; a failure to keep them is no error.
    std::optional<std::vector<std::uint8_t>> keptBytes(const std::string& name, std::size_t longest) const;
    void keepBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path root_;
};

// Whether the process is alive and is still the one started at `startTime`.
bool isProcessAlive(int pid, long long startTime);
// The start time of a process (clock ticks since boot), or 0 when it is gone or exiting.
long long processStartTime(int pid);
// The same, read from the text of its /proc/<pid>/stat.
long long startTimeInStat(std::string_view stat);

// A bundle identifier that is safe in file names: letters, digits, ".", "-" and "_".
bool isValidBundleId(const std::string& bundleId);

}  // namespace simkit::tools
