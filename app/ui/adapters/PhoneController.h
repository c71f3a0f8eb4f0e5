#pragma once

// The canvas's device column for QML (`canvas.phone`): the selected device and its apps,
// the picker's thumbnails, the live mirror (PhoneScreen's `mirror`), the tool animations,
// the divider and the install of a build. Frames are decoded on the worker and handed to
// the image providers "mirror" and "thumbs" here, on the GUI thread. Each property (or small
// group) has its own change signal, told when the field it reads changed and its value moved.

#include "adapters/KeyedListModel.h"
#include "adapters/PropertyNotices.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace varnel {

class CanvasModel;
class FrameImageProvider;
enum class CanvasField;
class LiveCaseListModel;
class ScreenMirror;

struct DeviceCard {
    QString id;
    QString name;
    QString platform;
    bool isAndroid = false;
    QString thumbnail;
    bool operator==(const DeviceCard&) const = default;
};

class DeviceCardListModel final : public KeyedListModel<DeviceCard> {
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, PlatformRole, IsAndroidRole, ThumbnailRole };
    using KeyedListModel::KeyedListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant value(const DeviceCard& card, int role) const override;
};

class PhoneController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(bool hasSelectedDevice READ hasSelectedDevice NOTIFY selectedDeviceChanged)
    Q_PROPERTY(QString selectedDeviceName READ selectedDeviceName NOTIFY selectedDeviceChanged)
    Q_PROPERTY(QString selectedDevicePlatform READ selectedDevicePlatform NOTIFY selectedDeviceChanged)
    Q_PROPERTY(bool selectedDeviceIsAndroid READ selectedDeviceIsAndroid NOTIFY selectedDeviceChanged)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY deviceCountChanged)
    Q_PROPERTY(bool canChangeDevice READ canChangeDevice NOTIFY canChangeDeviceChanged)
    Q_PROPERTY(QVariantList installedApps READ installedApps NOTIFY installedAppsChanged)
    Q_PROPERTY(QString currentBundleId READ currentBundleId NOTIFY currentAppChanged)
    Q_PROPERTY(QString currentAppName READ currentAppName NOTIFY currentAppChanged)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY isInstallingChanged)
    Q_PROPERTY(bool hasInstallOutcome READ hasInstallOutcome NOTIFY installOutcomeChanged)
    Q_PROPERTY(bool installSucceeded READ installSucceeded NOTIFY installOutcomeChanged)
    Q_PROPERTY(QString installMessage READ installMessage NOTIFY installOutcomeChanged)
    Q_PROPERTY(QString installOutput READ installOutput NOTIFY installOutcomeChanged)
    Q_PROPERTY(bool tapPulseVisible READ tapPulseVisible NOTIFY tapPulseChanged)
    Q_PROPERTY(bool hasTapPulsePoint READ hasTapPulsePoint NOTIFY tapPulseChanged)
    Q_PROPERTY(double tapPulseX READ tapPulseX NOTIFY tapPulseChanged)
    Q_PROPERTY(double tapPulseY READ tapPulseY NOTIFY tapPulseChanged)
    Q_PROPERTY(bool isScanningScreen READ isScanningScreen NOTIFY isScanningScreenChanged)
    Q_PROPERTY(int scanStarts READ scanStarts NOTIFY scanStartsChanged)
    Q_PROPERTY(QString lastToolAction READ lastToolAction NOTIFY lastToolActionChanged)
    // The live test cases for the dots (the window's one LiveCaseListModel): roles id and status.
    Q_PROPERTY(QObject* liveTestCases READ liveTestCases CONSTANT)
    // The picker's cards: {deviceId, name, platform, isAndroid, thumbnail} keyed by device id.
    Q_PROPERTY(QObject* devices READ devices CONSTANT)
    // The mirror, as PhoneScreen reads it.
    Q_PROPERTY(bool hasDevice READ hasDevice NOTIFY mirrorChanged)
    Q_PROPERTY(bool isAndroid READ isAndroid NOTIFY mirrorChanged)
    Q_PROPERTY(QString frameUrl READ frameUrl NOTIFY mirrorChanged)
    Q_PROPERTY(bool isMirroring READ isMirroring NOTIFY mirrorChanged)
public:
    PhoneController(CanvasModel& model, LiveCaseListModel& liveCases, ScreenMirror& mirror,
                    FrameImageProvider& mirrorImages, FrameImageProvider& thumbImages, QObject* parent = nullptr);
    ~PhoneController() override;

    bool hasSelectedDevice() const;
    QString selectedDeviceName() const;
    QString selectedDevicePlatform() const;
    bool selectedDeviceIsAndroid() const;
    int deviceCount() const;
    bool canChangeDevice() const;
    QVariantList installedApps() const;
    QString currentBundleId() const;
    QString currentAppName() const;
    bool isInstalling() const;
    bool hasInstallOutcome() const;
    bool installSucceeded() const;
    QString installMessage() const;
    QString installOutput() const;
    bool tapPulseVisible() const;
    bool hasTapPulsePoint() const;
    double tapPulseX() const;
    double tapPulseY() const;
    bool isScanningScreen() const;
    int scanStarts() const;
    QString lastToolAction() const;
    QObject* liveTestCases();
    QObject* devices() { return &devices_; }
    bool hasDevice() const;
    bool isAndroid() const;
    QString frameUrl() const;
    bool isMirroring() const;

    // The picker's card and "Switch" (empty: none).
    Q_INVOKABLE void pickDevice(const QString& id);
    Q_INVOKABLE void detectDevices();
    // `screen`: the screen's size in points, and its device pixels per point.
    Q_INVOKABLE void captureAllDeviceScreenshots(const QSizeF& screen, qreal pixelRatio);
    Q_INVOKABLE void refreshInstalledApps();
    Q_INVOKABLE void chooseApp(const QString& bundleId);
    Q_INVOKABLE void installBuild(const QString& path);
    Q_INVOKABLE void dragDivider(double translation);
    Q_INVOKABLE void endDividerDrag();
    // A view showing the mirror, `pixels` big (device pixels); its id for the calls after.
    Q_INVOKABLE int addViewer(const QSizeF& pixels);
    Q_INVOKABLE void resizeViewer(int viewer, const QSizeF& pixels);
    Q_INVOKABLE void removeViewer(int viewer);

Q_SIGNALS:
    void selectedDeviceChanged();
    void deviceCountChanged();
    void canChangeDeviceChanged();
    void installedAppsChanged();
    void currentAppChanged();
    void isInstallingChanged();
    void installOutcomeChanged();
    void tapPulseChanged();
    void isScanningScreenChanged();
    void lastToolActionChanged();
    void scanStartsChanged();
    void mirrorChanged();

private:
    void fieldChanged(CanvasField field);
    void followSelection();
    void publishThumbnails();
    void updateDevices();
    // "image://thumbs/<id>/<serial>", or empty while the device has no thumbnail.
    QString thumbnailUrl(const std::string& deviceId) const;
    void publishFrame();

    CanvasModel& model_;
    LiveCaseListModel& liveCases_;
    ScreenMirror& mirror_;
    FrameImageProvider& mirrorImages_;
    FrameImageProvider& thumbImages_;
    std::uint64_t modelConnection_ = 0;
    std::uint64_t derivedConnection_ = 0;
    std::uint64_t frameConnection_ = 0;
    DeviceCardListModel devices_;
    PropertyNotices notices_{*this, PropertyNotices::Timing::coalesced};
    std::uint64_t lastScanStarts_ = 0;
    int thumbnailSerial_ = 0;
    QString mirroredId_;
};

}  // namespace varnel
