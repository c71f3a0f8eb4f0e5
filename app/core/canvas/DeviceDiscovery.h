#pragma once

// The devices a test can run on: booted simulators, then the Android devices adb reports
// ready. A full detection lists and measures them; the poll lists without measuring. Both
// hand a Listing to `apply`, the one rule that keeps the list and the selection in step.
//
// A listing that failed is told apart from an empty one: a failed kind keeps the devices
// it had, only a successful empty listing removes them.

#include "core/devices/DetectedDevice.h"
#include "core/devices/AndroidDevices.h"
#include "core/devices/AppleDevices.h"
#include "core/devices/ScreenSize.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::DeviceDiscovery {

// The outside tools, blocking (run on a worker); tests put stand-ins in their place.
struct Tools {
    std::function<Devices::Listing<Devices::BootedSimulator>()> listSimulators;
    std::function<bool()> isADBAvailable;
    std::function<Devices::Listing<Devices::AndroidEmulator>()> listAndroid;
    std::function<std::optional<ScreenSize::LogicalSize>(const std::string& udid)> measureSimulator;
    std::function<std::optional<ScreenSize::LogicalSize>(const std::string& serial)> measureAndroid;
};

enum class Measure { no, sizes };
enum class Source { detection, poll };

// What one listing found; a kind whose listing failed is none. No adb: no Android device.
struct Listing {
    std::optional<std::vector<DetectedDevice>> simulators;
    std::optional<std::vector<DetectedDevice>> android;
};

DetectedDevice simulatorDevice(const Devices::BootedSimulator& simulator);
DetectedDevice androidDevice(const Devices::AndroidEmulator& emulator);

// Blocking: lists both kinds and, with Measure::sizes, measures each device in turn.
Listing list(const Tools& tools, Measure measure);

// What happens to the selection.
struct SelectionChange {
    enum class Kind { keep, select, clear };
    Kind kind = Kind::keep;
    std::string id;  // for select
    bool operator==(const SelectionChange&) const = default;
};

// The selection rule on a list: one device and nothing selected selects it; a selected
// device that left moves to the only device, else the selection is cleared.
SelectionChange selectionFor(const std::vector<DetectedDevice>& devices, const std::optional<std::string>& selectedId);

struct Applied {
    bool replacesList = false;          // false: the list stays as it is
    std::vector<DetectedDevice> devices;
    SelectionChange selection;
    bool idsChanged = false;            // the set of identifiers differs from before
};

// A listing applied to the current list. A failed kind keeps its current devices; in a poll
// a record without a size keeps the size measured before for its id, in a detection its
// size is the one just measured (0 x 0 when measuring failed). A poll whose identifiers
// are unchanged changes nothing. During a run the list follows, the selection never.
Applied apply(const std::vector<DetectedDevice>& current, const std::optional<std::string>& selectedId,
              const Listing& listing, Source source, bool isRunning);

// A result that came back after a newer one was applied: only its sizes are taken, for the
// devices still listed that have none.
std::vector<DetectedDevice> withSizesFrom(std::vector<DetectedDevice> current, const Listing& listing);

bool sameIdentifiers(const std::vector<DetectedDevice>& a, const std::vector<DetectedDevice>& b);

}  // namespace varnel::DeviceDiscovery
