#pragma once

// The canvas's device column for QML (`canvas.phone`): the selected device and its apps,
// the picker's thumbnails, the live mirror (PhoneScreen's `mirror`), the tool animations,
// the divider and the install of a build. Frames are decoded on the worker and handed to
// the image providers "mirror" and "thumbs" here, on the GUI thread.

#include "CoalescedNotice.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <cstdint>

namespace varnel {

class AppState;
class CanvasModel;
class FrameImageProvider;
class ScreenMirror;

class PhoneController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasSelectedDevice READ hasSelectedDevice NOTIFY changed)
    Q_PROPERTY(QString selectedDeviceName READ selectedDeviceName NOTIFY changed)
    Q_PROPERTY(QString selectedDevicePlatform READ selectedDevicePlatform NOTIFY changed)
    Q_PROPERTY(bool selectedDeviceIsAndroid READ selectedDeviceIsAndroid NOTIFY changed)
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY changed)
    Q_PROPERTY(bool canChangeDevice READ canChangeDevice NOTIFY changed)
    Q_PROPERTY(QVariantList installedApps READ installedApps NOTIFY changed)
    Q_PROPERTY(QString currentBundleId READ currentBundleId NOTIFY changed)
    Q_PROPERTY(QString currentAppName READ currentAppName NOTIFY changed)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY changed)
    Q_PROPERTY(bool hasInstallOutcome READ hasInstallOutcome NOTIFY changed)
    Q_PROPERTY(bool installSucceeded READ installSucceeded NOTIFY changed)
    Q_PROPERTY(QString installMessage READ installMessage NOTIFY changed)
    Q_PROPERTY(QString installOutput READ installOutput NOTIFY changed)
    Q_PROPERTY(bool tapPulseVisible READ tapPulseVisible NOTIFY changed)
    Q_PROPERTY(bool hasTapPulsePoint READ hasTapPulsePoint NOTIFY changed)
    Q_PROPERTY(double tapPulseX READ tapPulseX NOTIFY changed)
    Q_PROPERTY(double tapPulseY READ tapPulseY NOTIFY changed)
    Q_PROPERTY(bool isScanningScreen READ isScanningScreen NOTIFY changed)
    Q_PROPERTY(int scanStarts READ scanStarts NOTIFY scanStartsChanged)
    Q_PROPERTY(QString lastToolAction READ lastToolAction NOTIFY changed)
    // The live test cases' {id, status} for the dots.
    Q_PROPERTY(QVariantList liveTestCases READ liveTestCases NOTIFY changed)
    Q_PROPERTY(int thumbnailSerial READ thumbnailSerial NOTIFY thumbnailsChanged)
    // The mirror, as PhoneScreen reads it.
    Q_PROPERTY(bool hasDevice READ hasDevice NOTIFY mirrorChanged)
    Q_PROPERTY(bool isAndroid READ isAndroid NOTIFY mirrorChanged)
    Q_PROPERTY(QString frameUrl READ frameUrl NOTIFY mirrorChanged)
    Q_PROPERTY(bool isMirroring READ isMirroring NOTIFY mirrorChanged)
public:
    PhoneController(CanvasModel& model, const AppState& state, ScreenMirror& mirror, FrameImageProvider& mirrorImages,
                    FrameImageProvider& thumbImages, QObject* parent = nullptr);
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
    QVariantList liveTestCases() const;
    int thumbnailSerial() const { return thumbnailSerial_; }
    bool hasDevice() const;
    bool isAndroid() const;
    QString frameUrl() const;
    bool isMirroring() const;

    // "image://thumbs/<id>/<serial>", or empty while the device has no thumbnail.
    Q_INVOKABLE QString thumbnailUrl(const QString& deviceId) const;
    // The picker's card and "Switch" (empty: none).
    Q_INVOKABLE void pickDevice(const QString& id);
    Q_INVOKABLE void detectDevices();
    Q_INVOKABLE void captureAllDeviceScreenshots();
    Q_INVOKABLE void refreshInstalledApps();
    Q_INVOKABLE void chooseApp(const QString& bundleId);
    Q_INVOKABLE void installBuild(const QString& path);
    Q_INVOKABLE void dragDivider(double translation);
    Q_INVOKABLE void endDividerDrag();
    Q_INVOKABLE void addViewer();
    Q_INVOKABLE void removeViewer();

Q_SIGNALS:
    void changed();
    void scanStartsChanged();
    void thumbnailsChanged();
    void mirrorChanged();

private:
    void followSelection();
    void publishThumbnails();
    void publishFrame();

    CanvasModel& model_;
    const AppState& state_;
    ScreenMirror& mirror_;
    FrameImageProvider& mirrorImages_;
    FrameImageProvider& thumbImages_;
    std::uint64_t modelConnection_ = 0;
    std::uint64_t derivedConnection_ = 0;
    std::uint64_t frameConnection_ = 0;
    CoalescedNotice notice_{[this] { Q_EMIT changed(); }};
    std::uint64_t lastScanStarts_ = 0;
    int thumbnailSerial_ = 0;
    QString mirroredId_;
};

}  // namespace varnel
