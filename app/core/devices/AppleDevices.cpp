/*
 * Asks the platform's command-line tools which iOS targets exist and turns their answers into
 * small values. The functions that run commands pass the tool's text to the parsers; these start
 * at readJson, and those for simctl device listings go on through iosRuntimes, whose result points
 * into the parsed tree, so the tree must outlive it. For lists, none means no usable answer, while
 * an empty list means the tool answered and had nothing to show. Starting a USB tunnel also leaves
 * a process record named after its local port, by which a later start finds and replaces it.
 */
#include "core/devices/AppleDevices.h"

#include "core/devices/RunFiles.h"
#include "core/platform/AppPaths.h"
#include "core/platform/ScratchFolder.h"
#include "core/platform/ShellQuote.h"
#include "common/JsonCoding.h"
#include "common/Text.h"
#include "core/setup/SetupService.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace varnel::Devices {

namespace fs = std::filesystem;
using Json = tessik::json::Json;

namespace {

constexpr char kRuntimePrefix[] = "com.apple.CoreSimulator.SimRuntime.";
// connectedUSBDevice reads up to one byte more than this, so an oversized file is refused by
// readJson instead of being parsed cut short.
constexpr std::size_t kMaxListingBytes = 16 * 1024 * 1024;

// Empty, oversized, badly encoded and malformed text all give none, so a parser treats them alike
// as an unreadable answer.
std::optional<Json> readJson(std::string_view text)
{
    if (text.empty() || text.size() > kMaxListingBytes || !tessik::isValidUtf8(text))
        return std::nullopt;
    // The one bounded reader: a listing of millions of tiny values is refused before any
    // tree is built, and a wide one is read in linear time.
    auto json = tessik::json::parse(text);
    if (!json)
        return std::nullopt;
    return std::move(*json);
}

// Null stands for a missing key as well as for a value that is not a string. The pointer leads
// into `object` and must not outlive it.
const std::string* textField(const Json& object, const char* key)
{
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// The "devices" map of a simctl listing, its iOS runtimes only, by identifier.
std::optional<std::vector<std::pair<std::string, const Json*>>> iosRuntimes(const Json& listing)
{
    if (!listing.is_object())
        return std::nullopt;
    auto devices = listing.find("devices");
    if (devices == listing.end() || !devices->is_object())
        return std::nullopt;
    // The pointers refer to arrays inside `listing`. Callers keep the parsed listing in a local
    // variable for as long as they walk the runtimes.
    std::vector<std::pair<std::string, const Json*>> runtimes;
    for (auto it = devices->begin(); it != devices->end(); ++it) {
        // Tested before the iOS filter, so a malformed entry of any runtime, even one that would
        // be left out, makes the whole listing unreadable.
        if (!it.value().is_array())
            return std::nullopt;
        if (it.key().find("iOS") != std::string::npos)
            runtimes.emplace_back(it.key(), &it.value());
    }
    // Text order, not version order: "iOS-17-5" comes before "iOS-9-3" because '1' sorts before
    // '9'. parseFirstAvailableSimulator sorts again by number for that reason.
    std::stable_sort(runtimes.begin(), runtimes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return runtimes;
}

// Accepts any JSON value, so it can serve as a search predicate over an unchecked array; a device
// without a text state counts as not booted.
bool isBooted(const Json& device)
{
    auto* state = device.is_object() ? textField(device, "state") : nullptr;
    return state && *state == "Booted";
}

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    // A std::string must not be built from a null pointer, so an unset variable becomes an empty
    // string.
    return value ? value : "";
}

}  // namespace

std::string shortRuntimeName(std::string_view runtimeIdentifier)
{
    std::string name(runtimeIdentifier);
    // sizeof counts the terminating zero of the array, hence the minus one. An identifier without
    // the prefix keeps its full text and only has its dashes replaced.
    if (auto at = name.find(kRuntimePrefix); at != std::string::npos)
        name.erase(at, sizeof(kRuntimePrefix) - 1);
    std::replace(name.begin(), name.end(), '-', '.');
    return name;
}

std::vector<int> runtimeVersion(std::string_view runtimeIdentifier)
{
    std::vector<int> version;
    auto at = runtimeIdentifier.find("iOS-");
    if (at == std::string_view::npos)
        return version;
    // Skips the four characters of "iOS-". From "17-5" the loop builds 17, stores it at the dash,
    // builds 5 and leaves that for the step after the loop, giving {17, 5}.
    std::string_view rest = runtimeIdentifier.substr(at + 4);
    int number = 0;
    bool inNumber = false;
    for (char c : rest) {
        // The bound is tested before the multiplication, so a number can grow to 999999 at most
        // and never overflows an int. A further digit ends the scan.
        if (std::isdigit(static_cast<unsigned char>(c)) && number < 100000) {
            number = number * 10 + (c - '0');
            inNumber = true;
        } else if (c == '-' && inNumber) {
            // A dash counts only after a digit. A second dash in a row, or a letter, stops the
            // scan and keeps what was read: "18-2-beta" gives {18, 2}.
            version.push_back(number);
            number = 0;
            inNumber = false;
        } else {
            break;
        }
    }
    if (inNumber)
        version.push_back(number);
    return version;
}

Listing<BootedSimulator> parseBootedSimulatorsInListOrder(std::string_view simctlJson)
{
    auto listing = readJson(simctlJson);
    auto runtimes = listing ? iosRuntimes(*listing) : std::nullopt;
    if (!runtimes)
        return std::nullopt;
    // From here on the listing is readable, so the result is a list even when nothing is booted. A
    // booted device lacking a text udid or name is left out without failing the rest.
    std::vector<BootedSimulator> booted;
    for (const auto& [runtime, devices] : *runtimes) {
        for (const auto& device : *devices) {
            if (!isBooted(device))
                continue;
            auto* udid = textField(device, "udid");
            auto* name = textField(device, "name");
            if (udid && name)
                booted.push_back({*udid, *name, shortRuntimeName(runtime)});
        }
    }
    return booted;
}

Listing<BootedSimulator> parseBootedSimulators(std::string_view simctlJson)
{
    auto booted = parseBootedSimulatorsInListOrder(simctlJson);
    // Plain byte order of UTF-8 is code-point order: "iPhone 15" before "iPad Air".
    if (booted)
        std::stable_sort(booted->begin(), booted->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    // The stable sort leaves simulators of the same name in the order of their runtime
    // identifiers, so a picker does not reshuffle them between polls of the same listing.
    return booted;
}

std::optional<std::string> parseFirstAvailableSimulator(std::string_view simctlJson)
{
    auto listing = readJson(simctlJson);
    auto runtimes = listing ? iosRuntimes(*listing) : std::nullopt;
    if (!runtimes)
        return std::nullopt;
    // Newest first by version number, so iOS 18.2 comes before 17.5 and 9.3 after both.
    std::stable_sort(runtimes->begin(), runtimes->end(), [](const auto& a, const auto& b) {
        // Vectors compare number by number, so {18, 2} is greater than {17, 5}, and {17, 5}
        // greater than {17}. Equal versions fall back to the identifier, descending, which keeps
        // the order definite.
        auto va = runtimeVersion(a.first), vb = runtimeVersion(b.first);
        return va != vb ? va > vb : a.first > b.first;
    });
    for (const auto& [runtime, devices] : *runtimes) {
        for (const auto& device : *devices) {
            // A value that is not an object gets the end iterator and is skipped by the same test
            // as a device without the key. isAvailable must be a real boolean true; the text
            // "true" does not count.
            auto available = device.is_object() ? device.find("isAvailable") : device.end();
            if (available == device.end() || !available->is_boolean() || !available->get<bool>())
                continue;
            if (auto* udid = textField(device, "udid"))
                return *udid;
            // The first available device decides for its runtime: when it has no text udid, the
            // search goes on with the next older runtime, not with its neighbours.
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> parseFirstBootedUdid(std::string_view simctlJson)
{
    auto listing = readJson(simctlJson);
    auto runtimes = listing ? iosRuntimes(*listing) : std::nullopt;
    if (!runtimes)
        return std::nullopt;
    // Runtimes come in identifier order, so with iOS 17.5 and 18.2 both booted the 17.5 device
    // wins. This can differ from the first entry of parseBootedSimulators, which is sorted by
    // name.
    for (const auto& [runtime, devices] : *runtimes) {
        auto device = std::find_if(devices->begin(), devices->end(), isBooted);
        if (device == devices->end())
            continue;
        if (auto* udid = textField(*device, "udid"))
            return *udid;
    }
    return std::nullopt;
}

void sortByDisplayName(std::vector<InstalledApp>& apps)
{
    // Lowercases a name once per app instead of in each comparison. The app is moved only inside
    // emplace_back, after the key has been made from its display name.
    std::vector<std::pair<std::string, InstalledApp>> keyed;
    keyed.reserve(apps.size());
    for (auto& app : apps)
        keyed.emplace_back(tessik::asciiLowercased(app.displayName), std::move(app));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // `apps` still has its full length, holding moved-from values, so the sorted apps can be moved
    // back by index.
    for (std::size_t i = 0; i < keyed.size(); ++i)
        apps[i] = std::move(keyed[i].second);
}

Listing<InstalledApp> parseInstalledApps(std::string_view appsJson)
{
    auto listing = readJson(appsJson);
    if (!listing || !listing->is_object())
        return std::nullopt;
    std::vector<InstalledApp> apps;
    for (auto it = listing->begin(); it != listing->end(); ++it) {
        const std::string& bundleId = it.key();
        const Json& info = it.value();
        // One entry that is not an object makes the whole answer unreadable, whereas the filters
        // below merely skip an app.
        if (!info.is_object())
            return std::nullopt;
        // With the position 0, rfind looks for the text at the start alone, so it works as a
        // prefix test.
        if (bundleId.rfind("com.apple.", 0) == 0)
            continue;
        auto* type = textField(info, "ApplicationType");
        if (!type || *type != "User")
            continue;
        // The shown name falls back from the display name to the bundle name and then to the
        // bundle id, so the app is listed even when its info names nothing.
        const std::string* name = textField(info, "CFBundleDisplayName");
        if (!name)
            name = textField(info, "CFBundleName");
        apps.push_back({bundleId, name ? *name : bundleId});
    }
    // Apps of the same display name by bundle id.
    std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.bundleId < b.bundleId; });
    // Relies on the sort being stable: "Notes" and "notes" share a key, so they stay in the
    // bundle-id order made just before.
    sortByDisplayName(apps);
    return apps;
}

std::optional<USBDevice> parseDevicectlDevices(std::string_view devicectlJson)
{
    auto listing = readJson(devicectlJson);
    if (!listing || !listing->is_object())
        return std::nullopt;
    auto result = listing->find("result");
    if (result == listing->end() || !result->is_object())
        return std::nullopt;
    auto devices = result->find("devices");
    if (devices == result->end() || !devices->is_array())
        return std::nullopt;
    for (const auto& device : *devices) {
        if (!device.is_object())
            continue;
        // Stands in for connection properties that are missing or not an object. Both lookups on
        // it give null, and the device is skipped without a separate branch.
        static const Json kEmpty = Json::object();
        auto connection = device.find("connectionProperties");
        const Json& properties = connection != device.end() && connection->is_object() ? *connection : kEmpty;
        auto* transport = textField(properties, "transportType");
        auto* tunnel = textField(properties, "tunnelState");
        auto* identifier = textField(device, "identifier");
        // Takes the first device that is on a cable, has its tunnel up and carries an identifier.
        // One that is paired over the network or not connected is passed over.
        if (!transport || *transport != "wired" || !tunnel || *tunnel != "connected" || !identifier)
            continue;
        auto deviceProperties = device.find("deviceProperties");
        const std::string* name = deviceProperties != device.end() && deviceProperties->is_object()
                                      ? textField(*deviceProperties, "name")
                                      : nullptr;
        return USBDevice {*identifier, name ? *name : "iPhone"};
    }
    return std::nullopt;
}

Listing<BootedSimulator> listBootedSimulators()
{
    // Every poll runs it: without a shell.
    auto output = SetupService::run({"xcrun", "simctl", "list", "devices", "booted", "-j"}, 10);
    return output ? parseBootedSimulators(*output) : std::nullopt;
}

std::optional<std::string> bootFirstAvailableSimulator()
{
    auto output = SetupService::shell("xcrun simctl list devices available -j", 10);
    auto udid = output ? parseFirstAvailableSimulator(*output) : std::nullopt;
    // The UDID comes from a tool's output and goes into a shell command, so it is checked as well
    // as quoted.
    if (!udid || !isValidUdid(*udid))
        return std::nullopt;
    if (SetupService::shell("xcrun simctl boot " + shq(*udid) + " 2>&1", 30)) return udid;
    // A failed boot still counts when the device is booted now (it already was).
    auto booted = listBootedSimulators();
    // Looks for this very UDID; another booted simulator does not turn the failure into a success.
    if (booted && std::any_of(booted->begin(), booted->end(), [&](const auto& s) { return s.udid == *udid; }))
        return udid;
    return std::nullopt;
}

Listing<InstalledApp> listInstalledApps(const std::string& simulatorUDID)
{
    std::string udid = simulatorUDID;
    if (udid.empty()) {
        auto output = SetupService::shell("xcrun simctl list devices booted -j", 10);
        if (!output)
            return std::nullopt;
        auto first = parseFirstBootedUdid(*output);
        // No first UDID can mean an unreadable answer or no booted simulator. Parsing the same
        // text again tells them apart: a readable listing gives an empty list, anything else none.
        if (!first)
            return parseBootedSimulators(*output) ? Listing<InstalledApp>(std::vector<InstalledApp> {}) : std::nullopt;
        udid = *first;
    }
    // Covers both a UDID passed in and one read from the listing, before either reaches the shell.
    if (!isValidUdid(udid))
        return std::nullopt;
    // listapps prints a property list, which plutil turns into the JSON that parseInstalledApps
    // reads.
    auto output =
        SetupService::shell("xcrun simctl listapps " + shq(udid) + " 2>/dev/null | plutil -convert json -o - -", 10);
    return output ? parseInstalledApps(*output) : std::nullopt;
}

std::optional<USBDevice> connectedUSBDevice()
{
    // A private folder for the scratch file, so nobody can plant or read it.
    if (ScratchFolder folder(AppPaths::tmpDir(), "devices"); folder.ok()) {
        fs::path scratch = folder.path() / "devices.json";
        std::optional<USBDevice> device;
        if (SetupService::shell("xcrun devicectl list devices --json-output " + shq(scratch.string()) + " 2>/dev/null",
                                5)) {
            std::ifstream in(scratch, std::ios::binary);
            std::string text;
            // Asks for the limit plus one byte, then shrinks to what was read. A file that could
            // not be opened gives zero bytes, which the parser answers with none.
            text.resize(kMaxListingBytes + 1);
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(static_cast<std::size_t>(in.gcount()));
            device = parseDevicectlDevices(text);
        }
        if (device)
            return device;
    }
    // Reached when the folder could not be made, devicectl failed, or it listed no device that is
    // wired and connected.
    auto output = SetupService::shell("idevice_id -l 2>/dev/null", 15);
    std::string identifiers = output ? tessik::trimmed(*output) : "";
    if (identifiers.empty())
        return std::nullopt;
    // idevice_id prints one identifier per line and the first is taken; a single line has no
    // newline, so the whole text is used. The tool gives no name here, hence the general one.
    return USBDevice {identifiers.substr(0, identifiers.find('\n')), "iPhone"};
}

bool isIproxyInstalled()
{
    auto output = SetupService::shell("which iproxy", 15);
    return output && !tessik::trimmed(*output).empty();
}

std::unique_ptr<tessik::ChildProcess> startUSBTunnel(std::uint16_t localPort, std::uint16_t devicePort,
                                                     Sleeper& sleeper)
{
    if (!isIproxyInstalled())
        return nullptr;
    // Keyed by the local port alone, so a tunnel to another device port replaces the earlier one
    // on the same local port.
    const std::string runName = "iproxy-" + std::to_string(localPort);
    // The space after the port closes the number: "iproxy 5432 " is not found within "iproxy 54321
    // ". The pause that follows gives the old process time to release the port.
    endRecordedProcess(runName, "iproxy " + std::to_string(localPort) + " ");
    sleeper.sleep(std::chrono::milliseconds(300));

    std::string home = environmentValue("HOME");
    tessik::ChildProcessRequest request;
    request.arguments = {"iproxy", std::to_string(localPort), std::to_string(devicePort)};
    request.environment = {
        {"PATH", home + "/.local/bin:/opt/homebrew/bin:/usr/local/bin:" + environmentValue("PATH")}};
    auto child = tessik::ChildProcess::start(std::move(request));
    if (!child)
        return nullptr;
    auto tunnel = std::move(*child);
    sleeper.sleep(std::chrono::milliseconds(500));
    // A successful start says only that the process was launched. iproxy can still exit at once,
    // for example when the port is taken, so it is looked at again after half a second.
    if (!tunnel->isRunning())
        return nullptr;
    // Recorded only once it has survived the pause, so a tunnel that died at once leaves no record
    // of its pid.
    recordProcess(runName, tunnel->pid());
    return tunnel;
}

}  // namespace varnel::Devices
