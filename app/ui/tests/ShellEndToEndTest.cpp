// The real Varnel on a virtual display, as a new user meets it: a temporary HOME with the
// fake Codex agent, a free TessikMCP port and the real TessikMCP as Varnel's child. The
// onboarding finds Codex; Return (pressed with xdotool) continues, then "Start Testing" brings
// the rest of the start-up (analytics began with the window); a second start hands its link
// over and the confirmation shows it; a click on "Run Test" starts the run with the fake
// agent; an inbox file does the same; quitting ends the TessikMCP Varnel started and no
// other. Killed with SIGKILL, Varnel leaves no TessikMCP of its own, and its next start
// removes what killed writes left. A settings file that could not be read is told by an alert
// drawn over the onboarding. A link opened through the desktop (xdg-open) is neither run by
// Return nor put in the plan editor without a click. A plan taken over a debrief begins the
// next test with it. One Varnel runs per home: a second start brings its window forward and
// ends, also when two start at once, and a start after a killed one runs.
#include "VarnelProgram.h"

#include "core/platform/AtomicWriter.h"

#include "common/Png.h"
#include "common/Process.h"
#include "common/ShippedLayout.h"

#include "testing/Files.h"
#include "testing/ProcessWatch.h"
#include "testing/UnusedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <utility>

namespace varnel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::eventually;

// A program of the user's that holds a loopback port and answers nothing on it.
class PortHolder {
public:
    explicit PortHolder(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        holds_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_, 8) == 0;
    }
    ~PortHolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool holds() const { return holds_; }

private:
    int fd_;
    bool holds_ = false;
};

// For what the test starts from now on, this machine as one whose libcurl cannot be loaded:
// /dev/null over the library, in a mount namespace of the test's own thread (the programs it
// starts inherit it). Root only.
class MachineWithoutLibcurl {
public:
    MachineWithoutLibcurl() {
        std::error_code error;
        library_ = fs::canonical("/usr/lib/x86_64-linux-gnu/libcurl.so.4", error);
        hidden_ = !error && ::unshare(CLONE_NEWNS) == 0 &&
                  ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  ::mount("/dev/null", library_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~MachineWithoutLibcurl() {
        if (hidden_) ::umount2(library_.c_str(), MNT_DETACH);
    }
    bool hidden() const { return hidden_; }

private:
    fs::path library_;
    bool hidden_ = false;
};

class ShellEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through with-display.sh";
        tools.installFakeCodex(testing::kShortCodexRun);
        // The onboarding not done; runs through the observer provider with Codex.
        ASSERT_TRUE(storeDefaults(false));
    }

    bool storeDefaults(bool onboarded) {
        return testing::storeSettings(tools, {
            {"hasCompletedOnboarding", {{"bool", onboarded}}},
            {"tessikMCPURL", {{"text", "http://localhost:" + std::to_string(varnel.port())}}},
            {"selectedAIProvider", {{"text", "httpObserver"}}},
            {"selectedToolName", {{"text", "Codex"}}},
        });
    }

    // A user's environment: the system's programs on PATH, as the desktop has them.
    testing::Environment userEnvironment() const {
        auto environment = tools.environment();
        environment["PATH"] = tools.curatedBin().string() + ":/usr/bin:/bin";
        return environment;
    }
    tessik::ProcessResult runAsUser(std::vector<std::string> arguments) {
        tessik::ProcessRequest request;
        request.arguments = std::move(arguments);
        request.environment = userEnvironment();
        request.timeout = 30s;
        auto result = tessik::runProcess(request);
        EXPECT_TRUE(result) << (result ? "" : result.error().message);
        return result ? *result : tessik::ProcessResult{};
    }
    // What the desktop does with a link a web page opens.
    void openLink(const std::string& url) {
        auto opened = runAsUser({"xdg-open", url});
        EXPECT_TRUE(opened.succeeded()) << opened.standardOutput << opened.standardError;
    }

    void TearDown() override {
        if (witness) witness->terminate();
        if (otherWindow) otherWindow->terminate();
    }

    // The TessikMCP this start of Varnel began, once it says so (it starts after the first
    // frame): its PID and port; none when it never says so.
    std::optional<std::pair<pid_t, int>> startedServer() {
        static const std::regex started(R"(\[Varnel\] TessikMCP server started \(PID (\d+)\) on port (\d+))");
        std::smatch match;
        std::string all;
        if (!eventually([&] {
                all = varnel.output();
                return std::regex_search(all, match, started);
            }))
            return std::nullopt;
        return std::pair{static_cast<pid_t>(std::stoi(match[1])), std::stoi(match[2])};
    }
    bool analyticsHas(const std::string& event) { return countOf(event) > 0; }
    int countOf(const std::string& event) { return testing::analyticsCount(tools, event); }
    // The confirmation's "Run Test", clicked once it can be (half a second after it shows).
    ::testing::AssertionResult confirm() {
        if (!eventually([&] { return varnel.enabled("acceptConfirmation"); }))
            return ::testing::AssertionFailure() << "no confirmation to click:\n" << varnel.output();
        return varnel.click("acceptConfirmation");
    }

    // `link` (a plan asking to run) handed over and run to its end: the debrief shows.
    ::testing::AssertionResult runToDebrief(const std::string& link) {
        if (auto handed = varnel.handOver(link); !handed) return handed;
        if (auto confirmed = confirm(); !confirmed) return confirmed;
        if (!eventually([&] { return varnel.shown("topBarNewTestButton"); }))
            return ::testing::AssertionFailure() << "no debrief:\n" << varnel.output();
        return ::testing::AssertionSuccess();
    }
    // The names of the cases saved in the test library, wherever it lies under ~/.varnel.
    std::vector<std::string> savedCases() {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::recursive_directory_iterator entry(tools.home() / ".varnel", error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->path().filename() != "test_library.json") continue;
            auto cases = testing::readJson(entry->path());
            for (const auto& each : cases.is_array() ? cases : nlohmann::json::array())
                names.push_back(each.value("name", ""));
        }
        return names;
    }
    // A start of the shipped Varnel as the desktop makes it, without the window driver.
    std::unique_ptr<tessik::ChildProcess> startPlain(testing::PrintedLines& lines) {
        tessik::ChildProcessRequest request;
        request.arguments = {VARNEL_PATH};
        request.environment = tools.environment();
        request.environment["TESSIK_PORT"] = std::to_string(varnel.port());
        request.mergeErrorIntoOutput = true;
        request.onOutputLine = [&lines](std::string_view line) { lines.add(line); };
        auto child = tessik::ChildProcess::start(std::move(request));
        EXPECT_TRUE(child) << (child ? "" : child.error().message);
        return child ? std::move(*child) : nullptr;
    }

    testing::ToolHome tools;
    testing::VarnelProgram varnel{tools};
    std::unique_ptr<tessik::ChildProcess> witness;
    std::unique_ptr<tessik::ChildProcess> otherWindow;
};


TEST_F(ShellEndToEndTest, ANewUserStartsTestingHandsALinkOverConfirmsAndTheRunBeginsThenTheInboxThenQuit) {
    // Another TessikMCP of this user, which quitting Varnel must leave alone.
    tessik::ChildProcessRequest other;
    other.arguments = {VARNEL_TESSIKMCP_PATH};
    other.environment = {{"TESSIK_PORT", std::to_string(tessik::testing::unusedLoopbackPort())}};
    auto witnessStart = tessik::ChildProcess::start(std::move(other));
    ASSERT_TRUE(witnessStart);
    witness = std::move(*witnessStart);

    ASSERT_TRUE(varnel.start());
    auto started = startedServer();
    ASSERT_TRUE(started) << varnel.output();
    pid_t server = started->first;
    EXPECT_EQ(started->second, varnel.port());
    EXPECT_TRUE(tessik::testing::isRunning(server));
    // The onboarding: analytics started with the window; the rest of the start-up waits for
    // the canvas.
    ASSERT_TRUE(eventually([&] { return analyticsHas("app.launched"); })) << varnel.output();
    EXPECT_FALSE(varnel.printed("[Varnel] Fetched from TessikMCP"));

    // Continue (Codex was found), then "Start Testing"; the flows are fetched from a
    // TessikMCP of our own over standard I/O.
    ASSERT_TRUE(varnel.keysUntil({"Return"}, [&] { return varnel.printed("[Varnel] Fetched from TessikMCP: 0 flows, "); }));
    EXPECT_EQ(countOf("app.launched"), 1);
    EXPECT_EQ(countOf("app.onboarding.completed"), 1);

    // A second start hands its link over and ends.
    ASSERT_TRUE(varnel.handOver("varnel://run?prompt=Hello%20world&autorun=1"));
    ASSERT_TRUE(eventually([&] {
        return varnel.printed("[Varnel] Asking before running the plan from Link: varnel://run?prompt=Hello%20world&autorun=1");
    })) << varnel.output();
    EXPECT_TRUE(tools.calls("codex").empty());

    ASSERT_TRUE(confirm());
    ASSERT_TRUE(eventually([&] { return !tools.prompts("codex").empty(); })) << varnel.output();
    EXPECT_EQ(tools.prompts("codex")[0], "Hello world");
    ASSERT_TRUE(eventually([&] { return countOf("test.completed") + countOf("test.stopped") >= 1; }))
        << varnel.output();

    // The inbox is watched: a file written now asks the same way.
    ASSERT_TRUE(writeFileAtomically(tools.home() / ".varnel" / "inbox", R"({"prompt": "From the inbox", "autorun": true})"));
    ASSERT_TRUE(eventually([&] { return varnel.printed("[Varnel] Asking before running the plan from Inbox file: "); }))
        << varnel.output();
    EXPECT_FALSE(fs::exists(tools.home() / ".varnel" / "inbox"));
    ASSERT_TRUE(confirm());
    ASSERT_TRUE(eventually([&] { return tools.prompts("codex").size() == 2; })) << varnel.output();
    EXPECT_EQ(tools.prompts("codex")[1], "From the inbox");

    // Quit: our TessikMCP ends with Varnel, the other one stays.
    ASSERT_TRUE(varnel.quit());
    EXPECT_TRUE(tessik::testing::processEnds(server, 10s));
    EXPECT_TRUE(witness->isRunning());
}

// The window's icon is given once its first frame is on the screen, not with the start-up's
// objects: sending the 512-pixel picture to the display cost the first frame more than most
// of what it draws. It still comes, from the installed tree, at its full size.
TEST_F(ShellEndToEndTest, TheWindowTakesItsIconFromTheInstalledTreeOnceItsFirstFrameIsShown) {
    ASSERT_TRUE(varnel.start());
    EXPECT_TRUE(eventually([&] { return varnel.iconSizes() == std::vector<int>{512}; })) << varnel.output();
}

TEST_F(ShellEndToEndTest, KilledItLeavesNoTessikMCPOfItsOwnAndTheNextStartRemovesWhatKilledWritesLeft) {
    // What writes cut short by a kill leave beside the history, the settings and an app's test
    // library (mended: that folder was not walked).
    const fs::path left[] = {tools.home() / ".varnel" / "test_history.json.tmp-Ab12Cd",
                             tools.home() / ".config" / "varnel" / "defaults.json.tmp-Zz9Yx8",
                             tools.home() / ".varnel" / "apps" / "com.tessik.SampleShop" / "test_library.json.tmp-Qr7St6"};
    for (const auto& file : left) ASSERT_TRUE(writeFileAtomically(file, "{\"half"));

    ASSERT_TRUE(varnel.start());
    auto started = startedServer();
    ASSERT_TRUE(started) << varnel.output();
    pid_t server = started->first;
    for (const auto& file : left) EXPECT_FALSE(fs::exists(file)) << file;

    ::kill(varnel.process()->pid(), SIGKILL);
    ASSERT_TRUE(varnel.process()->wait(10s));
    EXPECT_TRUE(tessik::testing::processEnds(server, 1s)) << "TessikMCP outlived the Varnel that started it";
}

// Mended: a settings file that could not be read was set aside and the onboarding began again
// without a word. The alert comes with the window, drawn over the onboarding, and says where
// the old file went.
TEST_F(ShellEndToEndTest, ASettingsFileSetAsideIsToldOverTheOnboarding) {
    auto settings = tools.home() / ".config" / "varnel" / "defaults.json";
    ASSERT_TRUE(writeFileAtomically(settings, "{ \"hasCompletedOnboarding\": "));
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("alertSheet"); })) << varnel.output();
    EXPECT_TRUE(varnel.shown("alertText"));
    EXPECT_TRUE(varnel.shown("onboardingView"));
    std::regex told(R"(defaults\.json could not be read; it was set aside as (\S+)\. Varnel started without it\.)");
    std::smatch match;
    std::string const notice = varnel.text("alertText");
    ASSERT_TRUE(std::regex_search(notice, match, told)) << notice;
    EXPECT_EQ(fs::path(match[1].str()).parent_path(), settings.parent_path());
    EXPECT_TRUE(fs::exists(match[1].str()));
    // Drawn over the onboarding: where the text lies, the window shows the sheet's own colour
    // and the text's light ink.
    auto png = tools.home() / "alert.png";
    ASSERT_TRUE(varnel.shot("alertText", png));
    auto bytes = tessik::testing::readFile(png);
    auto image = tessik::decodePng(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(image);
    std::size_t sheet = 0, ink = 0, all = image->rgba.size() / 4;
    for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
        int const red = image->rgba[i], green = image->rgba[i + 1], blue = image->rgba[i + 2];
        if (std::abs(red - 17) <= 6 && std::abs(green - 24) <= 6 && std::abs(blue - 34) <= 6) ++sheet;  // DS.bg800
        if (std::max({red, green, blue}) >= 120) ++ink;
    }
    EXPECT_GT(sheet, all / 2) << "the sheet's colour behind the text: " << sheet << " of " << all;
    EXPECT_GT(ink, 50u) << "the text's ink";
}

// A link opened the way the desktop opens it: Varnel registered itself for varnel links (its
// desktop entry and xdg-mime), and xdg-open starts the registered program with the link,
// which hands it to the running Varnel. A web page can open such a link and ask the user to
// press Return: the plan is not run by Return (the default button used to be "Run Test"),
// and does not enter the plan editor until the user clicks to take it (a link without
// autorun used to replace the plan being written).
TEST_F(ShellEndToEndTest, ALinkFromTheDesktopIsNotRunByReturnNorPutInTheEditorWithoutConsent) {
    ASSERT_TRUE(storeDefaults(true));
    ASSERT_TRUE(varnel.start(userEnvironment()));
    ASSERT_TRUE(eventually([&] { return varnel.shown("promptField"); })) << varnel.output();
    ASSERT_TRUE(varnel.replaceText("promptField", "The plan I am writing"));
    ASSERT_TRUE(eventually([&] { return varnel.text("promptField") == "The plan I am writing"; }));

    // Varnel made itself the desktop's program for varnel links.
    ASSERT_TRUE(eventually([&] {
        return runAsUser({"xdg-mime", "query", "default", "x-scheme-handler/varnel"}).standardOutput == "varnel.desktop\n";
    })) << varnel.output();

    const std::string url = "varnel://run?prompt=Delete%20the%20account&autorun=1";
    openLink(url);
    ASSERT_TRUE(eventually([&] { return varnel.printed("[Varnel] Asking before running the plan from Link: " + url); }))
        << varnel.output();
    ASSERT_TRUE(eventually([&] { return varnel.shown("acceptConfirmation"); }));
    // Return at once, and again once "Run Test" can be clicked: neither runs the plan. The
    // first is ignored, or cancels when the machine was slower than half a second.
    ASSERT_TRUE(varnel.keys({"Return"}));
    // A cancelling Return closes the sheet a moment later; wait for whichever comes first.
    ASSERT_TRUE(eventually([&] { return !varnel.shown("acceptConfirmation") || varnel.enabled("acceptConfirmation"); }));
    if (varnel.shown("acceptConfirmation")) {
        EXPECT_EQ(varnel.text("acceptConfirmation"), "Run Test");
        ASSERT_TRUE(varnel.keys({"Return"}));
    }
    ASSERT_TRUE(eventually([&] { return !varnel.shown("acceptConfirmation"); })) << varnel.output();
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(tools.calls("codex").empty()) << varnel.output();
    EXPECT_EQ(varnel.text("promptField"), "The plan I am writing");

    // A link that does not ask to run asks before its plan replaces the one being written.
    openLink("varnel://run?prompt=Check%20the%20cart");
    ASSERT_TRUE(eventually([&] { return varnel.shown("acceptConfirmation"); })) << varnel.output();
    EXPECT_EQ(varnel.text("acceptConfirmation"), "Use Plan");
    EXPECT_EQ(varnel.text("promptField"), "The plan I am writing");
    ASSERT_TRUE(varnel.click("acceptConfirmation"));
    ASSERT_TRUE(eventually([&] { return varnel.text("promptField") == "Check the cart"; })) << varnel.output();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(tools.calls("codex").empty());

    ASSERT_TRUE(varnel.quit());
}

// Mended: a key found in the settings file was removed from it although the secret store
// could not save it: the console said both "Failed to save secrets" and "now lives in the
// secret store", the window nothing, and at the next start the key was gone. It stays where it
// was until the store holds it, and the window says why it did not move.
TEST_F(ShellEndToEndTest, AnApiKeyTheSecretStoreCannotSaveStaysInTheSettingsAndTheWindowSaysWhy) {
    const std::string key = "sk-ant-kept-0123456789abcdef";
    ASSERT_TRUE(testing::addSettings(tools, {{"anthropicAPIKey", {{"text", key}}}}));
    // A folder where the secrets file goes: nothing can be saved there.
    auto secrets = tools.home() / ".config" / "varnel" / "secrets.json";
    fs::create_directories(secrets / "in-the-way");

    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("alertText"); })) << varnel.output();
    EXPECT_TRUE(varnel.shown("text:The API key could not be moved"));  // the sheet's title
    EXPECT_EQ(varnel.text("alertText"),
              "The API key in the settings file could not be moved to the secret store (" + secrets.string() +
                  ": the file there could not be read nor set aside). It stays in the settings file, and Varnel "
                  "tries again at its next start.");
    ASSERT_TRUE(varnel.shot("alertSheet", tools.home() / "kept-key.png"));
    EXPECT_FALSE(varnel.printed("now lives in the secret store"));
    ASSERT_TRUE(varnel.quit());
    EXPECT_EQ(testing::storedSetting(tools, "anthropicAPIKey"), key);
    EXPECT_EQ(varnel.output().find(key), std::string::npos) << "never the key itself";

    // Once the store can save, the next start moves it, and says nothing in the window.
    fs::remove_all(secrets);
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.printed("now lives in the secret store"); })) << varnel.output();
    EXPECT_EQ(testing::storedSetting(tools, "anthropicAPIKey"), "");
    auto stored = testing::readJson(secrets);
    EXPECT_TRUE(stored.is_object() && stored.value("anthropicAPIKey", "") == key) << stored.dump();
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(varnel.shown("alertText"));
    ASSERT_TRUE(varnel.quit());
}

// Mended: another program of the user's on Varnel's TessikMCP port was said on the console
// alone ("Port N is held by another program — not starting TessikMCP"). The window tells it,
// as it tells another account's listener, with what the user can do.
TEST_F(ShellEndToEndTest, AnotherProgramOnTheTessikMCPPortIsToldInTheWindowWithWhatToDo) {
    ASSERT_TRUE(storeDefaults(true));
    PortHolder holder(varnel.port());
    ASSERT_TRUE(holder.holds());
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("alertText"); })) << varnel.output();
    EXPECT_TRUE(varnel.shown("text:Another program holds TessikMCP's port"));  // the sheet's title
    EXPECT_EQ(varnel.text("alertText"),
              "Port " + std::to_string(varnel.port()) +
                  " is held by another program, which does not answer as TessikMCP, so Varnel started no TessikMCP "
                  "and its runs cannot reach one. Quit that program and start Varnel again, or give Varnel another "
                  "port (TESSIK_PORT, or the tessikMCPURL setting).");
    ASSERT_TRUE(varnel.shot("alertSheet", tools.home() / "port-held.png"));
    EXPECT_FALSE(varnel.printed("[Varnel] TessikMCP server started"));
    ASSERT_TRUE(varnel.quit());
}

// Mended: after an update ~/.varnel/bin/TessikMCP, the copy the start-up's flows fetch and
// every other AI tool's registration run, kept the old program (and its Bundled/ folder)
// until Settings was opened. The start makes it the shipped one again, before the fetch.
TEST_F(ShellEndToEndTest, TheCopyOfTessikMCPForOtherToolsIsTheShippedOneOnceVarnelStarts) {
    ASSERT_TRUE(storeDefaults(true));
    auto bin = tools.home() / ".varnel" / "bin";
    auto ran = tools.home() / "old-copy-ran";
    fs::create_directories(bin / "Bundled");
    // What an earlier Varnel left there.
    std::ofstream(bin / "TessikMCP") << "#!/bin/sh\ntouch '" << ran.string() << "'\n";
    fs::permissions(bin / "TessikMCP", fs::perms::owner_all);
    for (auto bundled : {tessik::shipped::kAxe, tessik::shipped::kProbe}) std::ofstream(bin / bundled) << "old";

    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.printed("[Varnel] Fetched from TessikMCP: "); })) << varnel.output();
    EXPECT_FALSE(fs::exists(ran)) << "the start-up's fetch ran the old copy";
    auto same = [](const fs::path& a, const fs::path& b) {
        return tessik::testing::readFile(a) == tessik::testing::readFile(b);
    };
    EXPECT_TRUE(same(bin / "TessikMCP", VARNEL_TESSIKMCP_PATH));
    for (auto bundled : {tessik::shipped::kAxe, tessik::shipped::kProbe})
        EXPECT_TRUE(same(bin / bundled, fs::path(VARNEL_TESSIKMCP_PATH).parent_path() / bundled)) << bundled;
    ASSERT_TRUE(varnel.quit());
}

// Mended: on a machine whose libcurl cannot be loaded, a run said "TessikMCP is not running
// ... npx tessik-mcp" while Varnel's own TessikMCP ran; the real cause never reached the
// window. The run's feed says it.
TEST_F(ShellEndToEndTest, ARunOnAMachineWithoutLibcurlSaysSoNotThatTessikMCPIsDown) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hide the machine's libcurl";
    ASSERT_TRUE(storeDefaults(true));
    ASSERT_TRUE(testing::addSettings(tools, {{"selectedToolName", {{"text", "Cursor"}}}}));
    MachineWithoutLibcurl machine;
    ASSERT_TRUE(machine.hidden());
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.printed("[Varnel] TessikMCP server started"); })) << varnel.output();
    // The plan handed over as a web page would, then run (no device is needed to observe).
    ASSERT_TRUE(eventually([&] { return varnel.printed("[Varnel] Fetched from TessikMCP"); })) << varnel.output();
    ASSERT_TRUE(varnel.handOver("varnel://run?prompt=Check%20the%20cart&autorun=1"));
    ASSERT_TRUE(confirm());

    std::string feed;  // the debrief's rows as JSON text
    ASSERT_TRUE(eventually([&] {
        feed = varnel.rows("debriefList").dump();
        return feed.find("Varnel cannot send HTTP requests") != std::string::npos;
    })) << feed << varnel.output();
    EXPECT_NE(feed.find("libcurl could not be loaded: "), std::string::npos) << feed;
    EXPECT_EQ(feed.find("npx tessik-mcp"), std::string::npos) << feed;
    // An error row, as the window draws it.
    ASSERT_TRUE(varnel.scrollTo("debriefList", "errorRow"));
    EXPECT_NE(varnel.text("errorRow/errorDetail").find("libcurl could not be loaded: "), std::string::npos) << feed;
    ASSERT_TRUE(varnel.shot("errorRow", tools.home() / "no-libcurl.png"));
    ASSERT_TRUE(varnel.quit());
}

// Mended: Varnel writes a new HTTP token as it starts its own TessikMCP, so a TessikMCP the
// user had started by hand answered 401 to the token in the file, and the README's own curl
// line stopped working against it. That server takes the user's newer token.
TEST_F(ShellEndToEndTest, TheReadmesCurlLineStillReachesATessikMCPStartedByHandBeforeVarnel) {
    int byHand = tessik::testing::unusedLoopbackPort();
    tessik::ChildProcessRequest server;
    server.arguments = {VARNEL_TESSIKMCP_PATH};
    server.environment = tools.environment();
    server.environment["TESSIK_PORT"] = std::to_string(byHand);
    server.onOutputLine = [](std::string_view) {};
    server.mergeErrorIntoOutput = true;
    auto started = tessik::ChildProcess::start(std::move(server));
    ASSERT_TRUE(started) << started.error().message;
    witness = std::move(*started);
    // The README's line, on this server's port.
    auto curl = [&] {
        return runAsUser({"/bin/sh", "-c",
                          "folder=${TESSIK_TMP_DIR:-${XDG_RUNTIME_DIR:+$XDG_RUNTIME_DIR/tessik}}; "
                          "folder=${folder:-/tmp/tessik-$(id -u)}; "
                          "curl -s -o /dev/null -w '%{http_code}' -H \"Authorization: Bearer $(cat \"$folder/http-api-token\")\" "
                          "http://127.0.0.1:" +
                              std::to_string(byHand) + "/status"});
    };
    ASSERT_TRUE(eventually([&] { return curl().standardOutput == "200"; })) << "the server by hand never answered";
    auto token = tessik::testing::readFile(tools.home() / "tmp" / "http-api-token");

    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.printed("[Varnel] TessikMCP server started"); })) << varnel.output();
    ASSERT_NE(tessik::testing::readFile(tools.home() / "tmp" / "http-api-token"), token) << "Varnel renewed the token";
    EXPECT_EQ(curl().standardOutput, "200");
    ASSERT_TRUE(varnel.quit());
}

// Mended: a plan taken with "Use Plan" over a finished run's debrief went into the plan field
// the debrief hides, and New Test, the way out of the debrief, emptied it. Taken from a link
// or from the inbox file, it begins the next test in the briefing's plan field.
TEST_F(ShellEndToEndTest, APlanTakenOverTheDebriefBeginsTheNextTestInThePlanField) {
    ASSERT_TRUE(storeDefaults(true));
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("promptField"); })) << varnel.output();
    struct Case {
        std::string name;
        std::function<::testing::AssertionResult()> handOver;
        std::string plan;
    };
    const Case cases[] = {
        {"a link", [&] { return varnel.handOver("varnel://run?prompt=Check%20the%20cart"); }, "Check the cart"},
        {"the inbox file",
         [&]() -> ::testing::AssertionResult {
             if (!writeFileAtomically(tools.home() / ".varnel" / "inbox", R"({"prompt": "From the inbox"})"))
                 return ::testing::AssertionFailure() << "no inbox file";
             return ::testing::AssertionSuccess();
         },
         "From the inbox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(runToDebrief("varnel://run?prompt=Hello%20world&autorun=1"));
        ASSERT_TRUE(c.handOver());
        ASSERT_TRUE(eventually([&] { return varnel.enabled("acceptConfirmation"); })) << varnel.output();
        EXPECT_EQ(varnel.text("acceptConfirmation"), "Use Plan");
        ASSERT_TRUE(varnel.click("acceptConfirmation"));
        // The debrief hid the plan, and its New Test would have emptied it.
        ASSERT_TRUE(eventually([&] { return !varnel.shown("topBarNewTestButton"); }))
            << "the debrief stayed over the plan taken:\n" << varnel.output();
        EXPECT_TRUE(varnel.shown("promptField"));
        EXPECT_EQ(varnel.text("promptField"), c.plan);
    }
    ASSERT_TRUE(varnel.quit());
}

// Mended: a second Varnel started on the same home ran beside the first, and a test saved in
// one was gone once the other saved. The second start brings the running window forward
// (from another program the user had switched to) and ends, writing nothing; the test saved
// in the first stays.
TEST_F(ShellEndToEndTest, ASecondStartBringsTheRunningWindowForwardAndEndsAndTheFirstKeepsItsSaves) {
    ASSERT_TRUE(storeDefaults(true));
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("promptField"); })) << varnel.output();
    ASSERT_TRUE(runToDebrief("varnel://run?prompt=Hello%20world&autorun=1"));
    ASSERT_TRUE(varnel.click("topBarSaveButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("saveSheet"); })) << varnel.output();
    ASSERT_TRUE(varnel.replaceText("nameField", "Kept case"));
    ASSERT_TRUE(varnel.click("saveButton"));
    ASSERT_TRUE(eventually([&] { return savedCases() == std::vector<std::string>{"Kept case"}; })) << varnel.output();

    // The user switched to another program, whose window now lies over Varnel's.
    ASSERT_TRUE(testing::switchToAnotherProgram(tools, otherWindow));
    ASSERT_TRUE(eventually([&] { return varnel.focused().empty(); })) << "Varnel kept the keyboard";
    // The window on top, and how many Varnel windows there are.
    auto const shown = [] {
        auto stack = testing::windowStack();
        return std::pair{stack.empty() ? "" : stack.back(), std::count(stack.begin(), stack.end(), "Varnel")};
    };
    ASSERT_EQ(shown(), std::pair(std::string("Elsewhere"), std::ptrdiff_t{1}))
        << ::testing::PrintToString(testing::windowStack());
    ASSERT_TRUE(varnel.handOver());
    // Raised over the other program, and still the one Varnel window. (With no window manager
    // on the test's display, the keyboard is not handed back to it.)
    EXPECT_TRUE(eventually([&] { return shown() == std::pair(std::string("Varnel"), std::ptrdiff_t{1}); }))
        << ::testing::PrintToString(testing::windowStack());
    EXPECT_TRUE(varnel.process()->isRunning());
    EXPECT_EQ(savedCases(), std::vector<std::string>{"Kept case"});
    ASSERT_TRUE(varnel.quit());
    EXPECT_EQ(savedCases(), std::vector<std::string>{"Kept case"});
}

// A Varnel killed with SIGKILL leaves its socket; the next start is the running one, and a
// start after it hands over to it.
TEST_F(ShellEndToEndTest, AStartAfterAKilledVarnelRunsAndALaterStartHandsOverToIt) {
    ASSERT_TRUE(storeDefaults(true));
    ASSERT_TRUE(varnel.start());
    ::kill(varnel.process()->pid(), SIGKILL);
    ASSERT_TRUE(varnel.process()->wait(10s));
    ASSERT_TRUE(fs::exists(tools.home() / ".varnel" / "run" / "varnel.sock"));

    ASSERT_TRUE(varnel.start());
    EXPECT_FALSE(varnel.printed("[Varnel] Varnel is already running"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("promptField"); })) << varnel.output();
    ASSERT_TRUE(varnel.handOver());
    EXPECT_TRUE(varnel.process()->isRunning());
    ASSERT_TRUE(varnel.quit());
}

// Two starts at the same moment on one home end with exactly one running.
TEST_F(ShellEndToEndTest, OfTwoStartsAtOnceExactlyOneRuns) {
    ASSERT_TRUE(storeDefaults(true));
    testing::PrintedLines said[2];
    std::unique_ptr<tessik::ChildProcess> starts[2] = {startPlain(said[0]), startPlain(said[1])};
    ASSERT_TRUE(starts[0] && starts[1]);
    ASSERT_TRUE(eventually([&] { return !starts[0]->isRunning() || !starts[1]->isRunning(); }))
        << said[0].all() << said[1].all();
    auto const ended = starts[0]->isRunning() ? 1 : 0, running = 1 - ended;
    EXPECT_EQ(starts[ended]->exitStatus(), 0);
    EXPECT_TRUE(said[ended].has(testing::kBroughtForward)) << said[ended].all();
    EXPECT_FALSE(said[ended].has("[Varnel] First frame")) << said[ended].all();
    EXPECT_TRUE(eventually([&] { return said[running].has("[Varnel] First frame"); })) << said[running].all();
    EXPECT_TRUE(starts[running]->isRunning());
    starts[running]->signalGroup(SIGTERM);
    EXPECT_TRUE(starts[running]->wait(30s));
    EXPECT_EQ(starts[running]->exitStatus(), 0);
}

}  // namespace
}  // namespace varnel
