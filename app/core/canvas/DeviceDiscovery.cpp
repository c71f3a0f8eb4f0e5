/*
 * Turns what the outside tools report into the device list and the selection that goes with it.
 * Tool results become a Listing, in which an absent kind means its listing failed; apply then
 * merges that with the current list, and withSizesFrom takes only the sizes out of a late one. No
 * state is kept here: callers pass in the current list and selection and act on what comes back.
 */
#include "core/canvas/DeviceDiscovery.h"

#include <algorithm>
#include <set>

namespace varnel::DeviceDiscovery {

namespace {

std::set<std::string> identifiers(const std::vector<DetectedDevice>& devices) {
    std::set<std::string> ids;
    for (const auto& device : devices) ids.insert(device.id);
    return ids;
}

void setSize(DetectedDevice& device, const std::optional<ScreenSize::LogicalSize>& size) {
    device.logicalWidth = size ? size->width : 0;
    device.logicalHeight = size ? size->height : 0;
}

// The pointer leads into `devices`, so it holds only while that vector lives unchanged.
const DetectedDevice* find(const std::vector<DetectedDevice>& devices, const std::string& id) {
    auto it = std::find_if(devices.begin(), devices.end(), [&](const DetectedDevice& d) { return d.id == id; });
    return it == devices.end() ? nullptr : &*it;
}

// Fills gaps only: a size already measured is never overwritten, and an id missing from `before`
// stays unmeasured.
void keepMeasuredSizes(std::vector<DetectedDevice>& devices, const std::vector<DetectedDevice>& before) {
    for (auto& device : devices) {
        if (device.isMeasured()) continue;
        if (const auto* old = find(before, device.id); old && old->isMeasured()) {
            device.logicalWidth = old->logicalWidth;
            device.logicalHeight = old->logicalHeight;
        }
    }
}

}  // namespace

DetectedDevice simulatorDevice(const Devices::BootedSimulator& simulator) {
    return {simulator.udid, simulator.name, simulator.runtime, false, kSimulatorIcon, 0, 0};
}

DetectedDevice androidDevice(const Devices::AndroidEmulator& emulator) {
    return {emulator.serial, emulator.name, kAndroidPlatform, true, kAndroidIcon, 0, 0};
}

Listing list(const Tools& tools, Measure measure) {
    Listing listing;
    if (auto simulators = tools.listSimulators()) {
        // Made before the loop, so a successful listing without devices is an empty vector and not
        // an absent one, which apply would read as a failure and keep the old devices.
        listing.simulators.emplace();
        for (const auto& simulator : *simulators) {
            auto device = simulatorDevice(simulator);
            if (measure == Measure::sizes) setSize(device, tools.measureSimulator(device.id));
            listing.simulators->push_back(std::move(device));
        }
    }
    // Missing adb counts as a successful empty listing, so apply drops the Android devices; a
    // failed listAndroid leaves the kind absent and they stay.
    if (!tools.isADBAvailable()) {
        listing.android.emplace();
    } else if (auto emulators = tools.listAndroid()) {
        listing.android.emplace();
        for (const auto& emulator : *emulators) {
            auto device = androidDevice(emulator);
            if (measure == Measure::sizes) setSize(device, tools.measureAndroid(device.id));
            listing.android->push_back(std::move(device));
        }
    }
    return listing;
}

SelectionChange selectionFor(const std::vector<DetectedDevice>& devices, const std::optional<std::string>& selectedId) {
    if (devices.size() == 1 && !selectedId) return {SelectionChange::Kind::select, devices.front().id};
    // With A selected and gone, a list of only B selects B, while B and C, or no device at all,
    // clears the selection.
    if (selectedId && !find(devices, *selectedId)) {
        if (devices.size() == 1) return {SelectionChange::Kind::select, devices.front().id};
        return {SelectionChange::Kind::clear, {}};
    }
    return {};
}

Applied apply(const std::vector<DetectedDevice>& current, const std::optional<std::string>& selectedId,
              const Listing& listing, Source source, bool isRunning) {
    Applied applied;
    auto kept = [&](const std::optional<std::vector<DetectedDevice>>& listed, bool android) {
        if (listed) return *listed;
        std::vector<DetectedDevice> same;
        std::copy_if(current.begin(), current.end(), std::back_inserter(same),
                     [&](const DetectedDevice& d) { return d.isAndroid == android; });
        return same;
    };
    applied.devices = kept(listing.simulators, false);
    auto android = kept(listing.android, true);
    applied.devices.insert(applied.devices.end(), android.begin(), android.end());
    // A poll never measures; a detection measured every device it listed, and a size it
    // could not measure is unknown now, whatever it was before.
    if (source == Source::poll) keepMeasuredSizes(applied.devices, current);

    applied.idsChanged = !sameIdentifiers(current, applied.devices);
    // A poll that finds the same ids hands back the current list, so a changed name or order alone
    // is not taken up until a detection.
    if (source == Source::poll && !applied.idsChanged) return {false, current, {}, false};
    applied.replacesList = true;
    if (!isRunning) applied.selection = selectionFor(applied.devices, selectedId);
    return applied;
}

std::vector<DetectedDevice> withSizesFrom(std::vector<DetectedDevice> current, const Listing& listing) {
    std::vector<DetectedDevice> measured;
    for (const auto* kind : {&listing.simulators, &listing.android}) {
        if (*kind) measured.insert(measured.end(), (*kind)->begin(), (*kind)->end());
    }
    // The roles are swapped from apply: here the listing supplies the sizes and the current list
    // receives them, so devices found only in the listing are not added.
    keepMeasuredSizes(current, measured);
    return current;
}

bool sameIdentifiers(const std::vector<DetectedDevice>& a, const std::vector<DetectedDevice>& b) {
    return identifiers(a) == identifiers(b);
}

}  // namespace varnel::DeviceDiscovery
