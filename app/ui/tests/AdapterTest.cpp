// The Qt pieces under the core: the executor on Qt's event loop, the keychain store's file
// fallback, the browser, the icon choice and the run sounds.
#include "VarnelApp.h"
#include "adapters/KeychainSecretStore.h"
#include "adapters/QtExecutor.h"
#include "adapters/QtSoundPlayer.h"
#include "adapters/QtUrlOpener.h"

#include "testing/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QImage>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace varnel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "shell_adapter_tests";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);
    return *instance;
}

TEST(QtExecutorTest, TasksRunInOrderOnTheGuiThreadAndCancelledTimersNever)
{
    application();
    QtExecutor executor;
    std::vector<std::string> ran;
    executor.post([&] { ran.push_back("first"); });
    std::thread other([&] { executor.post([&] { ran.push_back(QThread::currentThread() == executor.thread() ? "second on gui" : "second elsewhere"); }); });
    other.join();
    auto dropped = executor.postDelayed(10ms, [&] { ran.push_back("cancelled"); });
    executor.cancel(dropped);
    executor.postDelayed(20ms, [&] { ran.push_back("delayed"); });
    int ticks = 0;
    TimerId repeating = executor.startRepeating(5ms, [&] {
        if (++ticks == 3) executor.cancel(repeating);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3 && ticks >= 3; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second on gui", "delayed"}));
    EXPECT_EQ(ticks, 3);
}

// A timer asked for from another thread is made on the GUI thread later; a cancel that comes
// first keeps it from ever running. Mended: a cancel of a timer that had already fired was
// remembered for good, so the remembered ids grew for as long as the session ran.
TEST(QtExecutorTest, ATimerFromAnotherThreadCancelledBeforeItIsMadeNeverRuns)
{
    application();
    QtExecutor executor;
    std::vector<std::string> ran;
    TimerId early = 0;
    std::thread other([&] {
        early = executor.postDelayed(1ms, [&] { ran.push_back("cancelled early"); });
        executor.postDelayed(1ms, [&] { ran.push_back("kept"); });
    });
    other.join();
    executor.cancel(early);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ran.empty(); }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(ran, (std::vector<std::string>{"kept"}));

    // Cancelling a timer that already fired, or one never asked for, does nothing.
    TimerId fired = executor.postDelayed(1ms, [&] { ran.push_back("fired"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 5000));
    executor.cancel(fired);
    executor.cancel(fired + 1000);
    executor.postDelayed(1ms, [&] { ran.push_back("after"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, 5000));
    EXPECT_EQ(ran.back(), "after");
}

TEST(KeychainSecretStoreTest, WithoutASessionBusSecretsStayInThePrivateFile)
{
    application();
    tessik::testing::TemporaryDirectory dir("varnel-keychain");
    auto file = dir.path() / "secrets.json";
    KeychainSecretStore store(std::make_unique<FileSecretStore>(file), false);
    EXPECT_FALSE(store.usesKeychain());
    EXPECT_TRUE(store.setSecret("anthropicAPIKey", "sk-ant-secret"));
    EXPECT_EQ(store.secret("anthropicAPIKey"), "sk-ant-secret");
    EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    store.removeSecret("anthropicAPIKey");
    EXPECT_FALSE(store.secret("anthropicAPIKey"));
}

// Stands in for the desktop's browser.
class PageCatcher : public QObject {
    Q_OBJECT
public:
    QStringList pages;
public Q_SLOTS:
    void show(const QUrl& url) { pages << url.toString(); }
};

TEST(QtUrlOpenerTest, APageGoesToTheDesktopsHandlerAndABrokenAddressNowhere)
{
    application();
    PageCatcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "show");
    QtUrlOpener opener;
    EXPECT_TRUE(opener.open("https://console.anthropic.com/settings/keys"));
    EXPECT_FALSE(opener.open("https://exa mple.com/%zz"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.pages, QStringList{QStringLiteral("https://console.anthropic.com/settings/keys")});
}

TEST(IconTest, TheFirstCandidateWiderThanOnePixelIsTaken)
{
    tessik::testing::TemporaryDirectory dir("varnel-icon");
    auto bundle = dir.path() / "bundle";
    auto executable = dir.path() / "bin";
    fs::create_directories(bundle / "Resources");
    fs::create_directories(executable / "Varnel_Varnel.bundle");
    auto candidates = VarnelApp::iconCandidates(bundle, executable);
    ASSERT_EQ(candidates, (std::vector<fs::path>{bundle / "Resources" / "Varnel.png", bundle / "Varnel.png",
                              executable / "Varnel_Varnel.bundle" / "Varnel.png"}));
    EXPECT_FALSE(VarnelApp::chooseIcon(candidates));

    QImage(1, 1, QImage::Format_ARGB32).save(QString::fromStdString(candidates[0].string()));
    std::ofstream(candidates[1]) << "not an image";
    QImage(64, 64, QImage::Format_ARGB32).save(QString::fromStdString(candidates[2].string()));
    EXPECT_EQ(VarnelApp::chooseIcon(candidates), candidates[2]);

    QImage(32, 32, QImage::Format_ARGB32).save(QString::fromStdString(candidates[1].string()));
    EXPECT_EQ(VarnelApp::chooseIcon(candidates), candidates[1]);
    EXPECT_TRUE(VarnelApp::chooseIcon({fs::path(VARNEL_ICON_PATH)}));
}

// Qt Multimedia is not linked: the first sound loads it through its QML module, which a
// missing package or a wrong component would silence without a word but the console's.
TEST(QtSoundPlayerTest, TheFirstSoundOfANameMakesItsEffectThroughTheMultimediaModule)
{
    application();
    QtSoundPlayer player;
    player.play("Nope");
    EXPECT_TRUE(player.findChildren<QObject*>().isEmpty());

    player.play("Pop");
    player.play("Pop");
    player.play("Hero");
    auto effects = player.findChildren<QObject*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(effects.size(), 2);
    EXPECT_TRUE(effects[0]->inherits("QSoundEffect"));
    EXPECT_EQ(effects[0]->property("source").toUrl(), QUrl(QStringLiteral("qrc:/sounds/Pop.wav")));
    EXPECT_EQ(effects[1]->property("source").toUrl(), QUrl(QStringLiteral("qrc:/sounds/Hero.wav")));
    // Each file decodes (and the test waits for it: Qt Multimedia's sample cache deadlocks
    // at exit while a file still loads).
    for (QObject* effect : effects) {
        QTRY_VERIFY(effect->property("status").toString() != QStringLiteral("Loading"));
        EXPECT_EQ(effect->property("status").toString(), QStringLiteral("Ready"));
    }
}

}  // namespace
}  // namespace varnel

#include "AdapterTest.moc"
