// The canvas's device panel: listing and selecting devices, the app under test on the
// selected one (installed apps, pre-warm, a picked build) and the device column's
// animations and divider. The rest of the canvas is in CanvasModel.cpp.

#include "core/canvas/CanvasModel.h"

#include "core/canvas/ActivityText.h"
#include "core/canvas/DeviceColumn.h"
#include "core/platform/Assign.h"
#include "core/platform/ShellQuote.h"

#include <algorithm>
#include <cmath>

namespace varnel {

// ---- devices ----

void CanvasModel::detectDevices() {
    // The ticket is drawn when the listing is asked for, not when it arrives, so onListing can
    // order results by request even if a later request answers first. Detections and polls draw
    // from the same sequence.
    auto ticket = listings_.next();
    runInBackground(
        services_.worker, services_.executor,
        [tools = services_.deviceTools] { return DeviceDiscovery::list(tools, DeviceDiscovery::Measure::sizes); },
        [this, alive = lifetime_.guard(), ticket](DeviceDiscovery::Listing listing) {
            // The guard is tested before anything of the model is touched, because the answer may
            // arrive after the destructor has ended the lifetime.
            if (alive) onListing(ticket, std::move(listing), DeviceDiscovery::Source::detection);
        });
}

void CanvasModel::pollTick() {
    // No poll is asked for during a run, but one asked for just before it can still arrive, which
    // is why onListing also passes the running state to DeviceDiscovery::apply.
    if (services_.state.isRunning()) return;
    auto ticket = listings_.next();
    runInBackground(
        services_.worker, services_.executor,
        [tools = services_.deviceTools] { return DeviceDiscovery::list(tools, DeviceDiscovery::Measure::no); },
        [this, alive = lifetime_.guard(), ticket](DeviceDiscovery::Listing listing) {
            if (alive) onListing(ticket, std::move(listing), DeviceDiscovery::Source::poll);
        });
}

void CanvasModel::onListing(Generation::Ticket ticket, DeviceDiscovery::Listing listing, DeviceDiscovery::Source source) {
    // Say a detection draws ticket 4 and a poll draws 5, and the poll lands first: appliedListing_
    // is 5, so the detection comes through here and gives only its sizes. A late poll measured
    // none and is dropped.
    if (ticket < appliedListing_) {
        // A newer listing is on screen; the sizes this one measured still hold.
        if (source == DeviceDiscovery::Source::detection) {
            assignAndTell(fields_.detectedDevices, DeviceDiscovery::withSizesFrom(fields_.detectedDevices, listing),
                          changed, CanvasField::detectedDevices);
        }
        return;
    }
    // Recorded before it is known whether the list changes, so a listing that replaces nothing
    // still outranks the older ones.
    appliedListing_ = ticket;
    auto applied = DeviceDiscovery::apply(fields_.detectedDevices, fields_.selectedDeviceId, listing, source,
                                          services_.state.isRunning());
    // Leaving here also skips the selection change, so a listing that does not replace the list
    // cannot move the selection.
    if (!applied.replacesList) return;
    auto selectedBefore = fields_.selectedDeviceId;
    // The new list must be in place before the selection is applied, because selectDevice looks
    // the id up in it and does nothing for an id it cannot find.
    assignAndTell(fields_.detectedDevices, std::move(applied.devices), changed, CanvasField::detectedDevices);
    applySelection(applied.selection);
    // A new selection reloads the apps itself.
    if (applied.idsChanged && fields_.selectedDeviceId == selectedBefore && selectedDevice()) refreshInstalledApps();
}

void CanvasModel::applySelection(const DeviceDiscovery::SelectionChange& change) {
    using Kind = DeviceDiscovery::SelectionChange::Kind;
    // A change of neither kind leaves the selection as it is.
    if (change.kind == Kind::select) selectDevice(change.id);
    if (change.kind == Kind::clear) selectDevice(std::nullopt);
}

void CanvasModel::selectDevice(const std::optional<std::string>& id) {
    if (id) {
        const auto& devices = fields_.detectedDevices;
        auto device = std::find_if(devices.begin(), devices.end(), [&](const DetectedDevice& d) { return d.id == *id; });
        // An id that is not listed changes neither the settings nor the selection.
        if (device == devices.end()) return;
        auto& settings = services_.settings;
        // The settings are written before the check for an unchanged selection, so picking the
        // selected device again still puts the testing mode back to its platform.
        if (device->isAndroid) {
            settings.setTestingMode(TestingMode::android);
            // An id that fails the format check is not stored, though the mode is set and the
            // device is still selected.
            if (isValidSerial(device->id)) settings.setAndroidEmulatorSerial(device->id);
        } else {
            settings.setTestingMode(TestingMode::simulatorOnly);
            if (isValidUdid(device->id)) settings.setSelectedSimulatorUDID(device->id);
        }
    }
    // The same selection keeps its app list and its pre-warm; going on would empty the one and
    // launch the app again.
    if (fields_.selectedDeviceId == id) return;
    assignAndTell(fields_.selectedDeviceId, id, changed, CanvasField::selectedDeviceId);
    // This has to be lowered before preWarmDevice below, which returns at once while the flag is
    // up.
    assignAndTell(fields_.isPreWarmed, false, changed, CanvasField::isPreWarmed);
    // The previous device's apps are never offered for this one.
    if (!fields_.installedApps.empty() || fields_.installedAppsDeviceId) {
        // The owner is reset before the empty list is told, so a listener does not find the old
        // device beside it. Without an owner, chooseApp goes by the selected device.
        fields_.installedAppsDeviceId.reset();
        replaceAndTell(fields_.installedApps, std::vector<Devices::InstalledApp>{}, changed,
                       CanvasField::installedApps);
    }
    // Clearing the selection can still leave a device here, since selectedDevice falls back to the
    // only one listed.
    if (selectedDevice()) refreshInstalledApps();
    preWarmDevice();
}

void CanvasModel::refreshInstalledApps() {
    auto device = selectedDevice();
    if (!device) return;
    auto ticket = apps_.next();
    runInBackground(
        services_.worker, services_.executor,
        [list = services_.listInstalledApps, device = *device] { return list(device); },
        [this, alive = lifetime_.guard(), ticket, id = device->id](Devices::Listing<Devices::InstalledApp> apps) {
            // A second refresh, even for the same device, makes this answer stale.
            if (!alive || !apps_.isCurrent(ticket)) return;
            auto current = selectedDevice();
            // The ticket alone is not enough: clearing the selection with several devices listed
            // starts no new refresh, so the old ticket stays current while its device is no longer
            // selected.
            if (!current || current->id != id) return;
            fields_.installedAppsDeviceId = id;
            // A listing without a value is shown as an empty list that still belongs to this
            // device.
            replaceAndTell(fields_.installedApps, apps.value_or(std::vector<Devices::InstalledApp>{}), changed,
                           CanvasField::installedApps);
        });
}

void CanvasModel::preWarmDevice() {
    auto device = selectedDevice();
    if (!device || fields_.isPreWarmed) return;
    const auto& settings = services_.settings;
    const std::string& appId = device->isAndroid ? settings.androidPackageName() : settings.bundleIdentifier();
    // With no app named nothing is launched and the flag stays down; onSettingChanged tries again
    // once the matching setting is filled.
    if (appId.empty()) return;
    // A launch now would restart the app under test; it is owed until the run ends.
    if (services_.state.isRunning()) {
        // onStateChanged reads this when the run ends and calls preWarmDevice again.
        preWarmOwed_ = true;
        return;
    }
    preWarmOwed_ = false;
    services_.launchAppWithProbe(device->id, device->isAndroid, appId);
    // Raised as soon as the launch is asked for; its outcome is not consulted here.
    assignAndTell(fields_.isPreWarmed, true, changed, CanvasField::isPreWarmed);
}

// ---- the device column ----

void CanvasModel::animateTool(std::size_t from) {
    const auto& items = services_.state.feedItems();
    // Each item from `from` on was the newest in its turn: the batch ends with the last
    // pulse's point, and a scan when any item scanned.
    auto device = selectedDevice();
    std::optional<CanvasPoint> pulse;
    bool scan = false;
    // An empty feed gives a `from` of 0 and a size of 0, so nothing is animated.
    for (auto i = from; i < items.size(); ++i) {
        // The unit screen: the pulse lands at fractions of whatever mockup shows it.
        auto animation = ToolAnimationRule::detect(&items[i], {1, 1}, device);
        // For a tap at A, a scan and a tap at B in one batch, the result is a single pulse at B
        // and a single scan.
        if (animation.kind == ToolAnimation::Kind::pulse) pulse = animation.point;
        if (animation.kind == ToolAnimation::Kind::scan) scan = true;
    }
    if (pulse) showTapPulse(*pulse);
    if (scan) showScanAnimation();
}

void CanvasModel::showTapPulse(CanvasPoint point) {
    // The point is set before the pulse is made visible, so a listener told of the pulse already
    // reads its new place.
    assignAndTell(fields_.tapPulsePoint, std::optional<CanvasPoint>(point), changed, CanvasField::tapPulsePoint);
    assignAndTell(fields_.tapPulseVisible, true, changed, CanvasField::tapPulseVisible);
    // A later tap keeps the pulse for its own 0.6 s.
    pulseHide_.restart();
}

void CanvasModel::showScanAnimation() {
    assignAndTell(fields_.scanLineY, 0.0, changed, CanvasField::scanLineY);
    // The count goes up and the change is emitted unconditionally, so a scan that starts while
    // another is showing is told too and can be distinguished by its number.
    ++fields_.scanStarts;
    fields_.isScanningScreen = true;
    changed.emit(CanvasField::isScanningScreen);
    scanEnd_.restart();
}

void CanvasModel::dragDivider(double translation) {
    // The translation counts from where the drag began, so the starting width is kept on the first
    // call. Translations of 10 and then 25 both apply to that width rather than adding up to 35.
    if (!fields_.dividerDragStart) setDividerDragStart(fields_.phonePanelWidth);
    setPhonePanelWidth(DeviceColumn::dividerWidth(*fields_.dividerDragStart, translation));
}

void CanvasModel::endDividerDrag() { setDividerDragStart(std::nullopt); }

bool CanvasModel::canChangeDevice() const { return !services_.state.isRunning(); }

void CanvasModel::pickDevice(const std::optional<std::string>& id) {
    // This guards only the pick made here; applySelection and runTest call selectDevice directly.
    if (canChangeDevice()) selectDevice(id);
}

void CanvasModel::captureAllDeviceScreenshots(double screenWidth, double screenHeight, double pixelRatio) {
    if (!services_.frames.capture) return;
    auto card = CardGeometry::forWidth(
        DeviceColumn::pickerPhoneWidth(screenWidth, screenHeight, fields_.detectedDevices.size()));
    // Rounded up so the capture is not smaller than the card shows it: a width of 120.4 at a ratio
    // of 2 is 240.8, which becomes 241 pixels.
    PixelSize shownAt{static_cast<int>(std::ceil(card.screenWidth * pixelRatio)),
                      static_cast<int>(std::ceil(card.screenHeight * pixelRatio))};
    for (const auto& device : fields_.detectedDevices) {
        runInBackground(
            services_.worker, services_.executor,
            [source = services_.frames, device = MirroredDevice{device.id, device.isAndroid}, shownAt] {
                return source.grab(device, shownAt);
            },
            [this, alive = lifetime_.guard(), id = device.id](FramePtr frame) {
                // A capture without a frame leaves the device's earlier screenshot in place.
                if (alive && frame) setDeviceScreenshot(id, std::move(frame));
            });
    }
}

void CanvasModel::chooseApp(const std::string& bundleId) {
    if (services_.state.isRunning()) return;
    // The list's device decides the key; with no list yet, the selected device does.
    bool android = false;
    if (fields_.installedAppsDeviceId) {
        const auto& devices = fields_.detectedDevices;
        auto listed = std::find_if(devices.begin(), devices.end(),
                                   [&](const DetectedDevice& d) { return d.id == *fields_.installedAppsDeviceId; });
        // If the list's device has gone, its platform is unknown and the choice is dropped.
        if (listed == devices.end()) return;
        android = listed->isAndroid;
    } else if (auto device = selectedDevice()) {
        android = device->isAndroid;
    }
    // With neither a list nor a selected device, `android` is still false and the choice goes to
    // the bundle identifier.
    if (android) services_.settings.setAndroidPackageName(bundleId);
    else services_.settings.setBundleIdentifier(bundleId);
}

void CanvasModel::installBuild(const std::filesystem::path& build) {
    auto device = selectedDevice();
    // One installation at a time, and none during a run, when the app under test is in use.
    if (!device || fields_.isInstalling || services_.state.isRunning() || !services_.installBuild) return;
    assignAndTell(fields_.isInstalling, true, changed, CanvasField::isInstalling);
    replaceAndTell(fields_.installOutcome, std::optional<BuildInstaller::InstallResult>(), changed,
                   CanvasField::installOutcome);
    runInBackground(
        services_.worker, services_.executor,
        [install = services_.installBuild, device = *device, build] { return install(device, build); },
        [this, alive = lifetime_.guard()](BuildInstaller::InstallResult result) {
            if (!alive) return;
            // Read before the result is moved into the field below.
            bool succeeded = result.succeeded;
            assignAndTell(fields_.isInstalling, false, changed, CanvasField::isInstalling);
            replaceAndTell(fields_.installOutcome, std::optional<BuildInstaller::InstallResult>(std::move(result)),
                           changed, CanvasField::installOutcome);
            // The refresh reads the device selected by now, which may differ from the one the
            // build went to.
            if (succeeded) refreshInstalledApps();
        },
        JobKind::lengthy);
}

std::string CanvasModel::lastToolAction() const {
    const auto& items = services_.state.feedItems();
    // Searched from the newest item back; a feed without a tool call gives an empty string.
    auto last = std::find_if(items.rbegin(), items.rend(),
                             [](const FeedItem& item) { return item.type() == FeedItemType::toolCall; });
    return last == items.rend() ? std::string() : ActivityText::friendlyAction(last->title());
}

std::string CanvasModel::currentBundleId() const {
    const auto& settings = services_.settings;
    return DeviceColumn::currentBundleId(selectedDevice(), settings.bundleIdentifier(), settings.androidPackageName());
}

std::string CanvasModel::currentAppName() const {
    return DeviceColumn::currentAppName(currentBundleId(), fields_.installedApps);
}

}  // namespace varnel
