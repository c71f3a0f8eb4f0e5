/*
 * Joins the canvas model, the live mirror and two image providers into what the QML device column
 * reads. Model changes enter through fieldChanged(), which moves the mirror to the selected
 * device, refreshes thumbnails and cards, and posts the signals concerned. Pictures travel apart
 * from the properties: a frame is put in a provider under its device id, and QML gets a URL whose
 * serial changes so that it loads again. The mirror's signal and scanStartsChanged are emitted
 * directly; the other property signals go through `notices_`.
 */
#include "adapters/PhoneController.h"

#include "adapters/FrameImages.h"
#include "adapters/LiveCaseListModel.h"
#include "core/canvas/CanvasModel.h"

#include <QVariantMap>
#include <QtMath>

namespace varnel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Rounds up so that a fractional size never loses its last pixel: 390.2 x 844.0 becomes 391 x 844.
PixelSize pixelSize(const QSizeF& pixels) { return {qCeil(pixels.width()), qCeil(pixels.height())}; }

}  // namespace

// The model, list, mirror and providers are kept by reference and must outlive the controller.
PhoneController::PhoneController(CanvasModel& model, LiveCaseListModel& liveCases, ScreenMirror& mirror,
                                 FrameImageProvider& mirrorImages, FrameImageProvider& thumbImages, QObject* parent)
    : QObject(parent), model_(model), liveCases_(liveCases), mirror_(mirror), mirrorImages_(mirrorImages),
      thumbImages_(thumbImages) {
    modelConnection_ = model_.changed.connect([this](CanvasField field) { fieldChanged(field); });
    // These getters ask the model for computed values, which need not match a single CanvasField,
    // so they are posted from its separate signal.
    derivedConnection_ = model_.derivedChanged.connect([this] {
        using C = PhoneController;
        notices_.post<C>({&C::canChangeDeviceChanged, &C::currentAppChanged, &C::lastToolActionChanged});
    });
    frameConnection_ = mirror_.frameChanged.connect([this] { publishFrame(); });
    // The connections report later changes only, while the model may already hold a device and
    // screenshots. Both are therefore published once here; publishThumbnails() also fills the card
    // list.
    followSelection();
    publishThumbnails();
    notices_.start();
}

void PhoneController::fieldChanged(CanvasField field) {
    using C = PhoneController;
    switch (field) {
    // Falls through on purpose: in a new list the selected device may be gone or have come back,
    // so the selection is looked up again as well.
    case CanvasField::detectedDevices: updateDevices(); [[fallthrough]];
    case CanvasField::selectedDeviceId:
        followSelection();
        notices_.post<C>({&C::selectedDeviceChanged, &C::deviceCountChanged});
        break;
    // Posts no property signal of its own: thumbnails reach QML as a role of the card list, which
    // publishThumbnails() updates.
    case CanvasField::deviceScreenshots: publishThumbnails(); break;
    case CanvasField::installedApps: notices_.post(&C::installedAppsChanged); break;
    case CanvasField::isInstalling: notices_.post(&C::isInstallingChanged); break;
    case CanvasField::installOutcome: notices_.post(&C::installOutcomeChanged); break;
    case CanvasField::tapPulseVisible:
    case CanvasField::tapPulsePoint: notices_.post(&C::tapPulseChanged); break;
    case CanvasField::isScanningScreen: notices_.post(&C::isScanningScreenChanged); break;
    default: break;
    }
    // Compares the counter after every field change, whichever field was named. With 2 remembered
    // and 3 found, the signal goes out once, and later changes that still find 3 stay quiet. The
    // new count is stored before the emit, so a handler that leads back here does not repeat it.
    if (model_.fields().scanStarts != lastScanStarts_) {
        lastScanStarts_ = model_.fields().scanStarts;
        Q_EMIT scanStartsChanged();
    }
    // The app shown follows the device, its list and the settings (read again at any change).
    notices_.post(&C::currentAppChanged);
}

// The lambdas capture `this` while the model and mirror live on, so each of the three connections
// must be cut here.
PhoneController::~PhoneController() {
    model_.changed.disconnect(modelConnection_);
    model_.derivedChanged.disconnect(derivedConnection_);
    mirror_.frameChanged.disconnect(frameConnection_);
}

void PhoneController::followSelection() {
    auto device = model_.selectedDevice();
    // The optional type is spelled out because the two arms of the conditional need a common type,
    // and std::nullopt alone does not give one. With no selection the mirror is told to have no
    // device.
    mirror_.setDevice(device ? std::optional<MirroredDevice>(MirroredDevice{device->id, device->isAndroid})
                             : std::nullopt);
    Q_EMIT mirrorChanged();
}

// The old picture is removed under the id it was stored with, since the mirror may have moved on.
// Going from device "A" to "B" removes "A", remembers "B" and stores a picture only if a frame has
// arrived. The signal comes last, so QML finds the new picture when it asks.
void PhoneController::publishFrame() {
    if (!mirroredId_.isEmpty()) mirrorImages_.remove(mirroredId_);
    const auto& device = mirror_.device();
    mirroredId_ = device ? qs(device->id) : QString();
    if (mirror_.frame() && device) mirrorImages_.put(mirroredId_, imageOf(mirror_.frame()));
    Q_EMIT mirrorChanged();
}

// The pictures are stored first, then the serial rises, then the cards are rebuilt with it, so a
// new URL leads to the new picture. One serial serves every device: going from 3 to 4 changes the
// URL of each card that has a picture.
void PhoneController::publishThumbnails() {
    for (const auto& [id, frame] : model_.fields().deviceScreenshots) thumbImages_.put(qs(id), imageOf(frame));
    ++thumbnailSerial_;
    updateDevices();
}

void PhoneController::updateDevices() {
    std::vector<DeviceCard> cards;
    // Filled by position, so this must follow the field order of DeviceCard. Name and platform are
    // both strings, and swapping them would still compile.
    for (const auto& device : model_.fields().detectedDevices)
        cards.push_back({qs(device.id), qs(device.name), qs(device.platform), device.isAndroid, thumbnailUrl(device.id)});
    devices_.update(cards);
}

bool PhoneController::hasSelectedDevice() const { return model_.selectedDevice().has_value(); }
QString PhoneController::selectedDeviceName() const {
    auto device = model_.selectedDevice();
    return device ? qs(device->name) : QString();
}
QString PhoneController::selectedDevicePlatform() const {
    auto device = model_.selectedDevice();
    return device ? qs(device->platform) : QString();
}
bool PhoneController::selectedDeviceIsAndroid() const {
    auto device = model_.selectedDevice();
    return device && device->isAndroid;
}
int PhoneController::deviceCount() const { return static_cast<int>(model_.fields().detectedDevices.size()); }
bool PhoneController::canChangeDevice() const { return model_.canChangeDevice(); }

QVariantList PhoneController::installedApps() const {
    QVariantList apps;
    for (const auto& app : model_.fields().installedApps)
        apps.append(QVariantMap{{"bundleId", qs(app.bundleId)}, {"displayName", qs(app.displayName)}});
    return apps;
}
QString PhoneController::currentBundleId() const { return qs(model_.currentBundleId()); }
QString PhoneController::currentAppName() const { return qs(model_.currentAppName()); }

bool PhoneController::isInstalling() const { return model_.fields().isInstalling; }
bool PhoneController::hasInstallOutcome() const { return model_.fields().installOutcome.has_value(); }
// False both after a failed install and when there is no outcome; hasInstallOutcome() tells the
// two apart.
bool PhoneController::installSucceeded() const {
    const auto& outcome = model_.fields().installOutcome;
    return outcome && outcome->succeeded;
}
QString PhoneController::installMessage() const {
    const auto& outcome = model_.fields().installOutcome;
    return outcome ? qs(outcome->message) : QString();
}
QString PhoneController::installOutput() const {
    const auto& outcome = model_.fields().installOutcome;
    return outcome ? qs(outcome->lastOutput) : QString();
}

bool PhoneController::tapPulseVisible() const { return model_.fields().tapPulseVisible; }
bool PhoneController::hasTapPulsePoint() const { return model_.fields().tapPulsePoint.has_value(); }
// Without a point both coordinates read 0, which is also a possible position, so the view must
// check hasTapPulsePoint().
double PhoneController::tapPulseX() const {
    const auto& point = model_.fields().tapPulsePoint;
    return point ? point->x : 0;
}
double PhoneController::tapPulseY() const {
    const auto& point = model_.fields().tapPulsePoint;
    return point ? point->y : 0;
}
bool PhoneController::isScanningScreen() const { return model_.fields().isScanningScreen; }
int PhoneController::scanStarts() const { return static_cast<int>(model_.fields().scanStarts); }
QString PhoneController::lastToolAction() const { return qs(model_.lastToolAction()); }
QObject* PhoneController::liveTestCases() { return &liveCases_; }

// Asks the mirror, not the model's selection; followSelection() brings the two into line.
bool PhoneController::hasDevice() const { return mirror_.device().has_value(); }
bool PhoneController::isAndroid() const { return mirror_.device() && mirror_.device()->isAndroid; }
QString PhoneController::frameUrl() const {
    if (!mirror_.frame() || !mirror_.device()) return {};
    return QStringLiteral("image://mirror/%1/%2").arg(qs(mirror_.device()->id)).arg(mirror_.frameSerial());
}
bool PhoneController::isMirroring() const { return mirror_.isCapturing(); }

QString PhoneController::thumbnailUrl(const std::string& deviceId) const {
    const auto& screenshots = model_.fields().deviceScreenshots;
    auto found = screenshots.find(deviceId);
    // A missing entry and an entry with a null frame both mean no thumbnail.
    if (found == screenshots.end() || !found->second) return {};
    return QStringLiteral("image://thumbs/%1/%2").arg(qs(deviceId)).arg(thumbnailSerial_);
}

// The id is exposed as `deviceId` because `id` has its own meaning in QML. A new role needs an
// entry here and a case in value().
QHash<int, QByteArray> DeviceCardListModel::roleNames() const {
    return {{IdRole, "deviceId"}, {NameRole, "name"}, {PlatformRole, "platform"}, {IsAndroidRole, "isAndroid"},
            {ThumbnailRole, "thumbnail"}};
}

QVariant DeviceCardListModel::value(const DeviceCard& card, int role) const {
    switch (role) {
    case IdRole: return card.id;
    case NameRole: return card.name;
    case PlatformRole: return card.platform;
    case IsAndroidRole: return card.isAndroid;
    case ThumbnailRole: return card.thumbnail;
    // An unknown role gives an invalid QVariant.
    default: return {};
    }
}

void PhoneController::pickDevice(const QString& id) {
    // QML passes an empty string for "no device", which becomes nullopt here. The mirror follows
    // later, when the model reports selectedDeviceId.
    model_.pickDevice(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
}
void PhoneController::detectDevices() { model_.detectDevices(); }
void PhoneController::captureAllDeviceScreenshots(const QSizeF& screen, qreal pixelRatio) {
    model_.captureAllDeviceScreenshots(screen.width(), screen.height(), pixelRatio);
}
void PhoneController::refreshInstalledApps() { model_.refreshInstalledApps(); }
void PhoneController::chooseApp(const QString& bundleId) { model_.chooseApp(bundleId.toStdString()); }
void PhoneController::installBuild(const QString& path) { model_.installBuild(path.toStdString()); }
void PhoneController::dragDivider(double translation) { model_.dragDivider(translation); }
void PhoneController::endDividerDrag() { model_.endDividerDrag(); }
// The returned id names this view in resizeViewer() and removeViewer(), so the view must keep it.
// Adding and removing emit mirrorChanged, so that isMirroring is read again; resizing does not.
int PhoneController::addViewer(const QSizeF& pixels) {
    auto viewer = mirror_.addViewer(pixelSize(pixels));
    Q_EMIT mirrorChanged();
    return static_cast<int>(viewer);
}
void PhoneController::resizeViewer(int viewer, const QSizeF& pixels) {
    mirror_.resizeViewer(static_cast<ScreenMirror::ViewerId>(viewer), pixelSize(pixels));
}
void PhoneController::removeViewer(int viewer) {
    mirror_.removeViewer(static_cast<ScreenMirror::ViewerId>(viewer));
    Q_EMIT mirrorChanged();
}

}  // namespace varnel
