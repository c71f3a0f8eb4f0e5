// The briefing phase and the device column in the application's window on the core's fakes,
// on a virtual display with OpenGL: the ghost view and Refresh, the picker and its cards,
// "Switch", the device's name and platform with the dot between, the app menu, the divider's
// limits, the tap pulse and the action label inside the rounded screen, and the shots of each
// against their references. TESSIK_UPDATE_REFERENCES=1 writes the screenshots over them.
#include "AppWindowFixture.h"

#include "adapters/FrameImages.h"
#include "core/canvas/DeviceColumn.h"

#include <QBuffer>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtMath>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <cmath>

Q_IMPORT_QML_PLUGIN(Varnel_AdaptersPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_PhonePlugin)

namespace varnel {
namespace {

constexpr char kUdid[] = "A1B2C3D4-0000-4000-8000-00000000000A";
constexpr char kSerial[] = "emulator-5554";

// A PNG of a phone screen: a dark top bar and a light body with a green square low down.
std::string screenPng(int width = 393, int height = 852)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 245));
    QPainter painter(&image);
    painter.fillRect(0, 0, width, 120, QColor(30, 60, 120));
    painter.fillRect(width / 4, height * 3 / 5, width / 2, width / 2, QColor(40, 200, 90));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class PhoneWindowTest : public testing::AppWindowTest {
protected:
    // The canvas with the simulator and, when asked, an Android emulator; captures answer
    // with a screen for the simulator and too few bytes for the emulator.
    void startWith(bool withEmulator, bool withSimulator = true)
    {
        start(true, [this, withEmulator, withSimulator](CanvasModel::Services& services) {
            quietCanvas()(services);
            services.deviceTools.listSimulators = [this, withSimulator] {
                ++listings_;
                std::vector<Devices::BootedSimulator> simulators;
                if (withSimulator) simulators.push_back({kUdid, "iPhone 15", "iOS.17.5"});
                return Devices::Listing<Devices::BootedSimulator>(simulators);
            };
            services.deviceTools.isADBAvailable = [withEmulator] { return withEmulator; };
            services.deviceTools.listAndroid = [] {
                return Devices::Listing<Devices::AndroidEmulator>(
                    std::vector<Devices::AndroidEmulator>{{kSerial, "Pixel_8"}});
            };
            services.deviceTools.measureSimulator = [](const std::string&) {
                return std::optional<ScreenSize::LogicalSize>(ScreenSize::LogicalSize{393, 852});
            };
            services.listInstalledApps = [](const DetectedDevice& device) {
                std::vector<Devices::InstalledApp> apps{{"com.example.shop", "SampleShop"}};
                if (device.isAndroid) apps = {{"com.example.droid", "DroidShop"}};
                return Devices::Listing<Devices::InstalledApp>(apps);
            };
            services.frames.capture = [](const MirroredDevice& device) {
                return device.isAndroid ? std::string(1000, 'x') : screenPng();
            };
        });
        QTest::qWait(100);
    }

    // Inside the staged piece first: the briefing behind it has a mockup of its own.
    QQuickItem* item(const char* name) const
    {
        if (auto* inStage = findItem(staged_.get(), QString::fromLatin1(name))) return inStage;
        return qobject_cast<QQuickItem*>(find(name));
    }
    bool visible(const char* name) const
    {
        auto* found = item(name);
        return found && found->isVisible();
    }
    void click(const char* name)
    {
        auto* found = item(name);
        ASSERT_NE(found, nullptr) << name;
        QPointF centre = found->mapToScene(QPointF(found->width() / 2, found->height() / 2));
        QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    }
    // The mirror's frame on the staged screen is decoded for at least the screen's size in pixels.
    bool frameCoversScreen() const
    {
        auto* frame = item("mirrorFrame");
        auto* screen = item("mockupScreen");
        qreal const ratio = app_->window()->effectiveDevicePixelRatio();
        return frame && screen && frame->property("status").toInt() == 1  // Image.Ready
               && frame->implicitWidth() >= screen->width() * ratio && frame->implicitHeight() >= screen->height() * ratio;
    }
    QObject* canvasController() const { return app_->findChild<CanvasController*>(); }

    // A piece of the device column placed over the whole window on the canvas's controller.
    QQuickItem* stage(const QByteArray& body)
    {
        QQmlEngine* engine = qmlEngine(app_->window());
        QQmlComponent component(engine);
        component.setData("import QtQuick\nimport Varnel.Adapters\nimport Varnel.DS\nimport Varnel.Phone\n"
                          "Rectangle {\n  required property CanvasController canvas\n  color: DS.bg950\n"
                          "  Component.onCompleted: DS.animationScale = 0\n" + body + "\n}\n",
                          QUrl(QStringLiteral("qrc:/stage.qml")));
        auto* created = component.createWithInitialProperties({{QStringLiteral("canvas"),
                                                                 QVariant::fromValue(canvasController())}});
        EXPECT_NE(created, nullptr) << component.errorString().toStdString();
        auto* root = qobject_cast<QQuickItem*>(created);
        if (!root) return nullptr;
        root->setParentItem(app_->window()->contentItem());
        root->setSize(app_->window()->contentItem()->size());
        root->setZ(1000);
        staged_.reset(root);
        return root;
    }
    // The part of the window an item covers, grown by `margin`, compared with its reference.
    void expectItemShot(const char* name, const std::string& shot, int margin = 60, QImage window = {})
    {
        auto* found = item(name);
        ASSERT_NE(found, nullptr) << name;
        if (window.isNull()) window = settledShot();
        QRectF rect = found->mapRectToScene(QRectF(0, 0, found->width(), found->height()));
        qreal ratio = window.devicePixelRatio();
        QRect area = QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio)
                         .toAlignedRect()
                         .adjusted(-margin, -margin, margin, margin)
                         .intersected(window.rect());
        testing::expectMatchesReference(window.copy(area), std::filesystem::path(SHELL_REFERENCE_DIR) / (shot + ".png"),
                               "shell-" + shot);
    }
    void TearDown() override
    {
        staged_.reset();
        // Held captures are let through whatever happened: the application's end waits for
        // the capture under way, so a case that failed before it let them through would hang
        // there (it read a flag on its own stack, gone by then).
        capturesReleased_ = true;
        AppWindowTest::TearDown();
    }

    std::atomic<int> listings_{0};
    // Set false before start to hold every capture until a case lets them through.
    std::atomic<bool> capturesReleased_{true};
    std::unique_ptr<QQuickItem> staged_;
};

TEST_F(PhoneWindowTest, NoDeviceShowsTheGhostAndRefreshDetectsAgain)
{
    startWith(false, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("ghostView"); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listings_ >= 1; }, 3000));
    int before = listings_;
    click("refreshButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return listings_ == before + 1; }, 3000));
    EXPECT_TRUE(visible("ghostView"));
    expectShot("briefing-ghost");
}

TEST_F(PhoneWindowTest, PickingTheAndroidCardStoresItsSerialAndModeAndSwitchReturns)
{
    startWith(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("pickerView"); }, 3000));
    // The picker captured each device once: the simulator's screen shows, the emulator's
    // 1000 bytes leave its symbol.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->canvas().fields().deviceScreenshots.size() == 1; }, 3000));
    // Decoded for the largest card the screen allows, not kept at the phone's resolution.
    auto* thumbnail = findItem(qobject_cast<QQuickItem*>(find((std::string("deviceCard_") + kUdid).c_str())),
                               QStringLiteral("thumbnail"));
    ASSERT_TRUE(thumbnail);
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnail->property("status").toInt() == 1; }, 3000));
    auto* screen = app_->window()->screen();
    auto card = CardGeometry::forWidth(DeviceColumn::pickerPhoneWidth(screen->size().width(), screen->size().height(), 2));
    auto ratio = screen->devicePixelRatio();
    auto decoded = coverSize({393, 852}, {qCeil(card.screenWidth * ratio), qCeil(card.screenHeight * ratio)});
    EXPECT_EQ(thumbnail->property("sourceSize").toSize(), QSize(decoded.width, decoded.height));
    expectShot("briefing-picker");
    app_->settings().setBundleIdentifier("com.example.shop");
    click("deviceCard_emulator-5554");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("deviceView"); }, 3000));
    EXPECT_EQ(app_->settings().testingMode(), TestingMode::android);
    EXPECT_EQ(app_->settings().androidEmulatorSerial(), kSerial);
    EXPECT_EQ(app_->settings().bundleIdentifier(), "com.example.shop");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->canvas().fields().installedApps.size() == 1; }, 3000));
    EXPECT_EQ(app_->canvas().fields().installedApps[0].bundleId, "com.example.droid");

    click("switchDevice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("pickerView"); }, 3000));
    EXPECT_FALSE(app_->canvas().fields().selectedDeviceId);
}

TEST_F(PhoneWindowTest, TheOnlyDeviceIsMirroredAndItsMenuChoosesTheApp)
{
    startWith(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("deviceView"); }, 3000));
    EXPECT_FALSE(visible("switchDevice"));
    // The mirror's frame loads from the "mirror" provider, decoded at the size its screen shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("mirrorFrame")->property("status").toInt() == 1; }, 5000));
    auto* screen = item("mockupScreen");
    auto ratio = app_->window()->effectiveDevicePixelRatio();
    auto decoded = coverSize({393, 852}, {qCeil(screen->width() * ratio), qCeil(screen->height() * ratio)});
    ASSERT_LT(decoded.width, 393);
    EXPECT_EQ(item("mirrorFrame")->property("sourceSize").toSize(), QSize(decoded.width, decoded.height));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->canvas().fields().installedApps.size() == 1; }, 3000));
    EXPECT_EQ(find("currentAppName")->property("text").toString(), "Select app...");
    app_->settings().setBundleIdentifier("");
    letViewsHear();
    click("appMenuButton");
    // The open menu's items live in the window's overlay. It sits just above the button,
    // not over it, though its rows were still being laid out when it was clicked open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("installMenuItem"); }, 2000));
    QTest::qWait(300);
    expectShot("briefing-device-menu");
    click("appItem_com.example.shop");
    EXPECT_EQ(app_->settings().bundleIdentifier(), "com.example.shop");
    EXPECT_EQ(find("currentAppName")->property("text").toString(), "SampleShop");
}

// The install asks for a build through the panel, lowers its request when the panel closes
// and shows the installer's failure with its last output; cancelling installs nothing.
TEST_F(PhoneWindowTest, AnInstallGoesThroughThePanelAndShowsTheFailureWithItsOutput)
{
    std::vector<std::filesystem::path> installed;
    start(true, [&](CanvasModel::Services& services) {
        quietCanvas()(services);
        listOneSimulator(services, kUdid);
        services.installBuild = [&installed](const DetectedDevice&, const std::filesystem::path& build) {
            installed.push_back(build);
            return BuildInstaller::InstallResult{false, "Could not install Broken.app.",
                                                 "An application bundle was not found at the provided path."};
        };
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("installButton"); }, 3000));
    QObject* panel = find("installPanel");
    ASSERT_NE(panel, nullptr);

    click("installButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->property("isOpen").toBool(); }, 2000));
    QMetaObject::invokeMethod(panel, "cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->canvas().fields().showInstallApp; }, 2000));
    EXPECT_TRUE(installed.empty());

    click("installButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->property("isOpen").toBool(); }, 2000));
    std::filesystem::create_directories(home_.path() / "Broken.app");
    const QString build = QString::fromStdString((home_.path() / "Broken.app").string());
    QMetaObject::invokeMethod(panel, "accept", Q_ARG(QVariant, build));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("installOutput"); }, 3000));
    EXPECT_FALSE(app_->canvas().fields().showInstallApp);
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0], home_.path() / "Broken.app");
    EXPECT_EQ(find("installOutput")->property("text").toString(),
              "An application bundle was not found at the provided path.");
    // The pointer leaves the button, as a user's does, so its tooltip is not in the shot.
    QTest::mouseMove(app_->window(), QPoint(1, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !find("installButton")->property("hovered").toBool(); }, 2000));
    expectItemShot("installOutcome", "strip-install-failed");
}

// Mended: the "·" between the device's name and its platform was never drawn: shaped, the
// design font gives it no width, and the row leaves out an item without one.
TEST_F(PhoneWindowTest, TheDotBetweenTheDevicesNameAndPlatformIsDrawnClearOfBoth)
{
    startWith(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("deviceView"); }, 3000));
    QImage const shot = settledShot();
    QRect const name = pixelsOf(item("deviceName"), shot);
    QRect const platform = pixelsOf(item("devicePlatform"), shot);
    ASSERT_GT(platform.left(), name.right());
    QRect const between(name.right() + 1, name.top(), platform.left() - name.right() - 1, name.height());
    auto const runs = testing::inkRuns(shot, between, 12);
    ASSERT_EQ(runs.size(), 1u) << "no dot between \"iPhone 15\" and its platform";
    EXPECT_GE(runs[0].first, 2) << "the dot touches the name";
    EXPECT_LE(runs[0].second, between.width() - 3) << "the dot touches the platform";
}

// Mended: the action label in the screen's top-trailing corner lay over the screen's rounded
// corner and the bezel, as the screen cut what it shows to a rectangle.
TEST_F(PhoneWindowTest, TheActionLabelStaysInsideTheRoundedScreen)
{
    startWith(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->canvas().selectedDevice().has_value(); }, 20000));
    ASSERT_NE(stage("PhoneMockup { objectName: \"mockup\"; anchors.centerIn: parent; frameWidth: 248;"
                    " canvas: parent.canvas; isRunning: true }"),
              nullptr);
    app_->appState().appendFeedItem(FeedItem(FeedItemType::toolCall, "mcp__TessikMCP__tap",
                                             "@@mcp__TessikMCP__tap@@\nx: 120\ny: 300"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("actionLabel"); }, 3000));
    QImage const shot = settledShot();
    auto* screen = item("mockupScreen");
    qreal const ratio = shot.devicePixelRatio();
    QRectF const area = screen->mapRectToScene(QRectF(0, 0, screen->width(), screen->height()));
    QPointF const corner = QPointF(area.right() - 32, area.top() + 32) * ratio;
    QRect const label = pixelsOf(item("actionLabel"), shot);
    int overBezel = 0;
    int inside = 0;
    for (int y = label.top(); y <= label.bottom(); ++y) {
        for (int x = label.left(); x <= label.right(); ++x) {
            if (testing::pixelsNear(shot, QRect(x, y, 1, 1), QColor(34, 197, 94), 60) == 0) continue;
            QPointF const from = QPointF(x + 0.5, y + 0.5) - corner;
            bool const outside = from.x() > 0 && from.y() < 0 && std::hypot(from.x(), from.y()) > 32 * ratio + 1;
            ++(outside ? overBezel : inside);
        }
    }
    EXPECT_EQ(overBezel, 0) << "the label is drawn over the bezel";
    EXPECT_GT(inside, 20) << "no label";
}

TEST_F(PhoneWindowTest, TheDividerStopsAt600And220)
{
    startWith(false);
    ASSERT_NE(stage("ResizableDivider { objectName: \"divider\"; canvas: parent.canvas; x: 400; width: 12; height: 600 }"),
              nullptr);
    auto drag = [&](int dx) {
        auto* grip = item("dividerGrip");
        QPoint start = grip->mapToScene(QPointF(6, 300)).toPoint();
        QTest::mousePress(app_->window(), Qt::LeftButton, {}, start);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(app_->window(), start + QPoint(dx * step / 10, 0), 5);
        QTest::mouseRelease(app_->window(), Qt::LeftButton, {}, start + QPoint(dx, 0));
        QCoreApplication::processEvents();
    };
    EXPECT_EQ(app_->canvas().fields().phonePanelWidth, 380);
    drag(300);
    EXPECT_EQ(app_->canvas().fields().phonePanelWidth, 600);
    EXPECT_FALSE(app_->canvas().fields().dividerDragStart);
    drag(-390);
    EXPECT_EQ(app_->canvas().fields().phonePanelWidth, 220);
    drag(30);
    EXPECT_EQ(app_->canvas().fields().phonePanelWidth, 250);
}

TEST_F(PhoneWindowTest, MockupConnectingThenLiveWithGlowAndRing)
{
    // Captures wait until the test lets them through, so "Connecting..." can be seen.
    capturesReleased_ = false;
    start(true, [&](CanvasModel::Services& services) {
        quietCanvas()(services);
        listOneSimulator(services, kUdid);
        services.frames.capture = [this](const MirroredDevice&) {
            while (!capturesReleased_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return screenPng();
        };
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->canvas().selectedDevice().has_value(); }, 20000));
    ASSERT_NE(stage("PhoneMockup { objectName: \"mockup\"; anchors.centerIn: parent; frameWidth: 248;"
                    " canvas: parent.canvas; isRunning: parent.running }\n property bool running: false"),
              nullptr);
    auto* mockup = item("mockup");
    EXPECT_DOUBLE_EQ(mockup->width(), 248);
    EXPECT_NEAR(mockup->height(), 526.4, 1e-9);
    EXPECT_TRUE(visible("connectingPlaceholder"));
    expectItemShot("mockup", "mockup-connecting");
    capturesReleased_ = true;
    auto* phone = canvasController()->property("phone").value<QObject*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !phone->property("frameUrl").toString().isEmpty(); }, 20000));
    staged_->setProperty("running", true);
    EXPECT_TRUE(visible("activeRing"));
    EXPECT_FALSE(visible("connectingPlaceholder"));
    expectItemShot("mockup", "mockup-live-active");

    // Deviation, for an idle window that draws nothing: the glow breathes and turns only
    // while a run goes, and rests between runs.
    auto* glow = item("phoneGlow");
    ASSERT_NE(glow, nullptr);
    glow->setProperty("breathes", true);
    EXPECT_TRUE(glow->property("animates").toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return glow->property("pulse").toDouble() > 0; }, 2000));
    // Mended: the breath and the ring's turn step 30 times a second, not once per frame the
    // renderer can draw (under a software renderer with no refresh to wait for, that was
    // 80 whole-window frames a second, 4.5 cores, for the length of every run).
    int frames = 0;
    auto counting = QObject::connect(app_->window(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    QTest::qWait(1000);
    QObject::disconnect(counting);
    EXPECT_GT(frames, 0);
    EXPECT_LE(frames, 40);
    staged_->setProperty("running", false);
    EXPECT_FALSE(glow->property("animates").toBool());
    // At rest at once: no wind-down frames after the run.
    EXPECT_EQ(glow->property("pulse").toDouble(), 0);
    EXPECT_FALSE(visible("activeRing"));
}

TEST_F(PhoneWindowTest, APulseShowsAfterATapAndHidesAfterItsTimeAndFadeAndAScanSweeps)
{
    startWith(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->canvas().selectedDevice().has_value(); }, 20000));
    ASSERT_NE(stage("PhoneMockup { objectName: \"mockup\"; anchors.centerIn: parent; frameWidth: 248;"
                    " canvas: parent.canvas }"),
              nullptr);
    // Settled before the tap: the pulse shows for 0.6 s, the shot is taken at once. The
    // staged screen first shows the frame decoded for the briefing's mockup, scaled, until
    // the mirror decodes it again for the larger of the two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameCoversScreen(); }, 20000));
    QTest::qWait(400);
    holdGlowsAtRest();
    app_->appState().appendFeedItem(FeedItem(FeedItemType::toolCall, "mcp__TessikMCP__tap",
                                             "@@mcp__TessikMCP__tap@@\nx: 120\ny: 300"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("tapPulse"); }, 1000));
    QImage shot = app_->window()->grabWindow();
    ASSERT_TRUE(visible("tapPulse")) << "the pulse ended before the shot";
    auto* pulse = item("tapPulse");
    EXPECT_NEAR(pulse->x(), 73.28, 0.01);
    EXPECT_NEAR(pulse->y(), 182.54, 0.01);
    expectItemShot("mockup", "mockup-pulse", 60, shot);
    // The pulse's ring, 20 points across, in green around the tapped point.
    QPointF const centre = pulse->mapToScene(QPointF(0, 0)) * shot.devicePixelRatio();
    QRect const ring = QRectF(centre - QPointF(12, 12) * shot.devicePixelRatio(), QSizeF(24, 24) * shot.devicePixelRatio())
                           .toAlignedRect();
    EXPECT_GE(testing::pixelsNear(shot, ring, QColor(34, 197, 94)), 40);
    // 0.6 s, then the fade (instant with animations paused).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("tapPulse"); }, 2000));

    app_->appState().appendFeedItem(FeedItem(FeedItemType::toolCall, "tessik_screen_text", "@@tessik_screen_text@@"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("scanLine"); }, 1000));
    // The paused sweep ends at once; the shot shows the line as it passes the middle.
    auto* line = item("scanLine");
    line->setProperty("lineY", item("mockupScreen")->height() / 2);
    QImage scanned = app_->window()->grabWindow();
    ASSERT_TRUE(visible("scanLine")) << "the sweep ended before the shot";
    expectItemShot("mockup", "mockup-scan", 60, scanned);
    // The line across the screen: blue at half strength over the light screen.
    QRect const band = pixelsOf(line, scanned).adjusted(0, -2, 0, 2);
    EXPECT_GE(testing::pixelsNear(scanned, band, QColor(150, 185, 246), 40), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("scanLine"); }, 2000));
}

}  // namespace
}  // namespace varnel
