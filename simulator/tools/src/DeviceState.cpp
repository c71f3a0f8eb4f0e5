/*
 * Keeps the simulated device in a folder of small files, so that separate tool runs share it
 * without a server. One file holds the device, one the installed apps, and a folder holds one
 * record per launched app, checked against /proc on reading so that ended processes drop out.
 * Writes go through one helper that replaces whole files, while reads treat a missing or damaged
 * file as absent. The object itself holds just the root path, so each call sees the files as they
 * are at that moment.
 */
#include "DeviceState.h"

#include "common/Paths.h"
#include "common/Uuid.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace simkit::tools {

using tessik::Error;
using tessik::json::Json;
namespace fs = std::filesystem;

namespace {

// Parsing without exceptions gives a discarded value on bad text, which becomes nullopt like a
// missing file. The result may also be an array or a number, so callers check is_object before
// they look up keys.
std::optional<Json> readJson(const fs::path& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    Json value = Json::parse(in, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// Writes through a temporary file of this process's own and a rename, so a reader never sees
// half a file, and of two writers at once one wins whole.
tessik::Result<void> writeWhole(const fs::path& path, std::string_view bytes)
{
    std::error_code error;
    // A folder that cannot be made is not reported here; opening the temporary file in it then
    // fails and gives the error.
    fs::create_directories(path.parent_path(), error);
    auto temporary = path;
    // The temporary file lies beside its target because a rename cannot cross file systems. The
    // suffix also hides it from runningApps, which reads only ".json" files: the extension of
    // "a.json.tmp-42" is ".tmp-42".
    temporary += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            out.close();
            fs::remove(temporary, error);
            return Error {"state", "Cannot write " + temporary.string()};
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return Error {"state", "Cannot write " + path.string() + ": " + error.message()};
    }
    return {};
}

tessik::Result<void> writeJson(const fs::path& path, const Json& value)
{
    return writeWhole(path, value.dump(2) + '\n');
}

// A missing key and a value of another type both give an empty string, so a damaged record loses a
// field instead of raising an exception.
std::string text(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Gives 0 for a missing key or a value that is not an integer. A running record whose pid or start
// time reads as 0 fails isProcessAlive and is dropped.
long long integer(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

}  // namespace

// Refusing "/" and a leading dot keeps file names built from the identifier inside their folder.
// The limit of 200 leaves room for suffixes such as ".json" within the usual 255 bytes of a file
// name.
bool isValidBundleId(const std::string& bundleId)
{
    if (bundleId.empty() || bundleId.size() > 200 || bundleId.front() == '.')
        return false;
    for (char c : bundleId)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

long long startTimeInStat(std::string_view stat)
{
    // Fields after the command name, which may hold spaces and brackets: state is the first.
    auto close = stat.rfind(')');
    // Searching from the end copes with brackets in the name: in "7 (a) b) S 1" the last ")" is
    // found and the cut two characters later starts at "S". The size test keeps substr from
    // throwing when the text ends at the bracket.
    if (close == std::string_view::npos || close + 2 > stat.size())
        return 0;
    std::istringstream fields {std::string(stat.substr(close + 2))};
    std::string field;
    std::vector<std::string> values;
    while (fields >> field)
        values.push_back(field);
    // The state is field 3 of the stat line and becomes values[0], so field n is values[n - 3]:
    // the flags, field 9, are values[6] and the start time, field 22, is values[19], which needs
    // 20 values. Zombies (Z) and dead processes (X) count as gone.
    if (values.size() < 20 || values[0] == "Z" || values[0] == "X")
        return 0;
    // A process that has begun to exit (a crashed app tearing down its memory) is no longer
    // running: a launch in that moment must start the app again, not answer with its pid.
    constexpr unsigned long long exiting = 0x4;
    if (std::strtoull(values[6].c_str(), nullptr, 10) & exiting)
        return 0;
    return std::atoll(values[19].c_str());
}

// A process that is gone has no stat file; the empty text then holds no bracket and gives 0.
long long processStartTime(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return startTimeInStat(content);
}

bool isProcessAlive(int pid, long long startTime)
{
    // Without the test for a positive start time, a record holding 0 would match the 0 that stands
    // for a missing process.
    return pid > 0 && startTime > 0 && processStartTime(pid) == startTime;
}

tessik::Result<DeviceState> DeviceState::open()
{
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv(kStateDirVariable); dir && *dir)
        return DeviceState(dir);
    auto home = tessik::homeDir();
    if (home.empty())
        return Error {"state", "Neither SIMKIT_STATE_DIR nor HOME is set"};
    return DeviceState(home / ".simkit");
}

DeviceState::DeviceState(fs::path root)
    : root_(std::move(root))
{
}

std::optional<std::vector<std::uint8_t>> DeviceState::keptBytes(const std::string& name, std::size_t longest) const
{
    // Opening at the end lets tellg give the size, which is compared with the limit before memory
    // is taken. An empty file gives an empty vector, not nullopt.
    std::ifstream in(root_ / name, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    auto const size = static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0));
    if (size > longest)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // Shorter than it was a moment ago: being replaced, so not to be trusted.
    if (static_cast<std::size_t>(in.gcount()) != size)
        return std::nullopt;
    return bytes;
}

void DeviceState::keepBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const
{
    (void)writeWhole(root_ / name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

Device DeviceState::device() const
{
    Device device;
    // Runtime and device type are not read back; they stay at the defaults of the struct.
    if (auto stored = readJson(root_ / "device.json"); stored && stored->is_object()) {
        device.udid = text(*stored, "udid");
        if (auto name = text(*stored, "name"); !name.empty())
            device.name = name;
        device.booted = text(*stored, "state") == "Booted";
    }
    // Reached on first use and when the file is damaged or has no UDID; in the last case a stored
    // name and state are kept. Saving at once lets the next run find the same UDID.
    if (device.udid.empty()) {
        device.udid = tessik::Uuid::random().toString();
        (void)saveDevice(device);
    }
    return device;
}

tessik::Result<void> DeviceState::saveDevice(const Device& device) const
{
    Json record {{"udid", device.udid}, {"name", device.name}, {"runtime", device.runtime},
        {"deviceTypeIdentifier", device.deviceType}, {"state", device.booted ? "Booted" : "Shutdown"}};
    return writeJson(root_ / "device.json", record);
}

tessik::Result<Device> DeviceState::resolve(const std::string& argument) const
{
    Device d = device();
    if (argument == "booted") {
        if (!d.booted)
            return Error {"no-booted", "No devices are booted."};
        return d;
    }
    if (argument == d.udid || argument == d.name)
        return d;
    return Error {"invalid-device", "Invalid device: " + argument};
}

std::map<std::string, InstalledApp> DeviceState::installedApps() const
{
    std::map<std::string, InstalledApp> apps;
    auto stored = readJson(root_ / "apps.json");
    if (!stored || !stored->is_object())
        return apps;
    for (auto& [bundleId, record] : stored->items()) {
        if (!record.is_object())
            continue;
        apps[bundleId] = InstalledApp {bundleId, text(record, "bundlePath"), text(record, "executable")};
    }
    return apps;
}

tessik::Result<void> DeviceState::saveInstalledApp(const InstalledApp& app) const
{
    // Starts from the stored table so that other apps keep their entries; installing the same
    // identifier again replaces its own.
    Json all = Json::object();
    if (auto stored = readJson(root_ / "apps.json"); stored && stored->is_object())
        all = *stored;
    all[app.bundleId] = Json {{"bundlePath", app.bundlePath.string()}, {"executable", app.executable.string()}};
    return writeJson(root_ / "apps.json", all);
}

// Reading also tidies up: a record whose process has ended, or whose pid now belongs to another
// process, is deleted. A missing folder only sets the error code and gives an empty list.
std::vector<RunningApp> DeviceState::runningApps() const
{
    std::vector<RunningApp> apps;
    std::error_code error;
    for (auto& entry : fs::directory_iterator(root_ / "running", error)) {
        if (entry.path().extension() != ".json")
            continue;
        auto stored = readJson(entry.path());
        if (!stored || !stored->is_object())
            continue;
        RunningApp app {text(*stored, "bundleId"), static_cast<int>(integer(*stored, "pid")), integer(*stored, "startTime"),
            text(*stored, "socketPath"), integer(*stored, "launchSerial")};
        if (isProcessAlive(app.pid, app.startTime))
            apps.push_back(std::move(app));
        else
            fs::remove(entry.path(), error);
    }
    return apps;
}

std::optional<RunningApp> DeviceState::runningApp(const std::string& bundleId) const
{
    for (auto& app : runningApps())
        if (app.bundleId == bundleId)
            return app;
    return std::nullopt;
}

std::optional<RunningApp> DeviceState::foregroundApp() const
{
    std::optional<RunningApp> latest;
    // The highest serial wins, since launch gives a new app one more than the highest among those
    // still running.
    for (auto& app : runningApps())
        if (!latest || app.launchSerial > latest->launchSerial)
            latest = app;
    return latest;
}

tessik::Result<void> DeviceState::saveRunningApp(const RunningApp& app) const
{
    Json record {{"bundleId", app.bundleId}, {"pid", app.pid}, {"startTime", app.startTime}, {"socketPath", app.socketPath},
        {"launchSerial", app.launchSerial}};
    return writeJson(root_ / "running" / (app.bundleId + ".json"), record);
}

void DeviceState::forgetRunningApp(const std::string& bundleId) const
{
    std::error_code error;
    fs::remove(root_ / "running" / (bundleId + ".json"), error);
}

fs::path DeviceState::socketPathFor(const std::string& bundleId) const
{
    // With the root /home/u/.simkit and com.example.app this path has 40 characters. The fallback
    // name carries a hash of the root, so that two state folders holding the same app get
    // different sockets.
    auto path = root_ / "run" / (bundleId + ".sock");
    // Unix socket paths are short; a deep state folder falls back to the temporary folder.
    if (path.string().size() < 100)
        return path;
    return tessik::tmpDir() / ("simkit-" + std::to_string(std::hash<std::string> {}(root_.string())) + "-" + bundleId + ".sock");
}

fs::path DeviceState::logPathFor(const std::string& bundleId) const
{
    return root_ / "logs" / (bundleId + ".log");
}

}  // namespace simkit::tools
