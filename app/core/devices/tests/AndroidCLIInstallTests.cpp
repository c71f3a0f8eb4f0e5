/*
 * Tests how installer output and install results become messages, how the Android CLI is
 * installed, and how its path is remembered. The first tests call plain functions; those on
 * AndroidCLIInstallTest work in a ToolHome whose `curl`, `bash` and `uname` are small shell
 * scripts, so the install runs its real steps against prepared answers. Files those scripts leave
 * in the home show which commands ran, while the recorded statuses and consent requests show what
 * the user was told and asked.
 */
#include "core/devices/AndroidCLI.h"

#include "varnel/testing/ToolHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

namespace varnel {
namespace {

using namespace Devices;
using Kind = AndroidCLIInstallResult::Kind;
using testing::ScopedEnvironment;
using testing::ToolHome;
namespace fs = std::filesystem;

// Empty output means the installer reported no trouble, so the fault left to name is the PATH;
// text that matches no known phrase is a plain failure.
TEST(AndroidCLIInstall, InstallerOutputIsClassifiedInRuleOrder) {
    struct Case {
        const char* output;
        Kind kind;
    };
    const Case cases[] = {
        {"mkdir: Permission denied", Kind::permissionDenied}, {"EACCES: open", Kind::permissionDenied},
        {"HTTP 404 Error", Kind::urlUnreachable},              {"bash: not found", Kind::urlUnreachable},
        {"curl: (6) Could not resolve host", Kind::failed},   {"ERROR while unpacking", Kind::failed},
        {"something odd", Kind::failed},                       {"", Kind::notOnPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(classifyInstallerOutput(c.output, "retry").kind, c.kind);
    }
}

// The message for more rights names the command, never sudo.
TEST(AndroidCLIInstall, MessagesAndPlatforms) {
    // Only x86_64 is tried for the amd64 build; an empty machine name gives the arm64 one.
    EXPECT_EQ(androidCLIPlatformName("x86_64"), "darwin_amd64");
    EXPECT_EQ(androidCLIPlatformName(""), "darwin_arm64");
    EXPECT_EQ(androidCLIPlatformName("arm64"), "darwin_arm64");
    EXPECT_EQ(androidCLIInstallerURL("https://dl.example", "darwin_arm64"),
              "https://dl.example/android/cli/latest/darwin_arm64/install.sh");
    // 200 characters go in and 120 come out after the prefix, so long installer output cannot
    // flood the message.
    std::string longOutput(200, 'e');
    EXPECT_EQ((AndroidCLIInstallResult {Kind::failed, longOutput}.userMessage()), "Install failed: " + std::string(120, 'e'));
    EXPECT_EQ((AndroidCLIInstallResult {Kind::urlUnreachable, {}}.userMessage()),
              "Installer URL not reachable \u2014 check internet");
    EXPECT_EQ((AndroidCLIInstallResult {Kind::notOnPath, {}}.userMessage()),
              "Install succeeded but `android` not on PATH \u2014 open a new terminal");
    // The retry command passed in contains no sudo, so finding the word would mean that the
    // message added it.
    auto denied = classifyInstallerOutput("permission denied", "curl -fsSL 'u' -o install.sh && bash install.sh");
    EXPECT_EQ(denied.userMessage().find("sudo"), std::string::npos);
}

// Gives each test its own home and a consent that agrees to everything and records the requests.
// `environment` is built from `tools`, so it must stay declared after it: members are initialised
// in declaration order.
class AndroidCLIInstallTest : public ::testing::Test {
protected:
    void script(const std::string& name, const std::string& body) {
        fs::create_directories(tools.localBin());
        // The temporary stream closes at the end of this statement, so the script is completely
        // written before it is made executable and run.
        std::ofstream(tools.localBin() / name) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(tools.localBin() / name, fs::perms::owner_all);
    }
    ToolHome tools;
    ScopedEnvironment environment {tools.environment()};
    std::vector<std::string> statuses;
    std::function<void(const std::string&)> onStatus = [this](const std::string& s) { statuses.push_back(s); };
    std::vector<ConsentRequest> asked;
    Consent yes = [this](const ConsentRequest& r) {
        asked.push_back(r);
        return true;
    };
};

TEST_F(AndroidCLIInstallTest, AnEmptyHostMakesNoRequest) {
    // This curl does nothing but leave a mark, so a missing file proves that no download was
    // tried.
    script("curl", "touch \"$HOME/curl-ran\"");
    EXPECT_EQ(installAndroidCLI("", yes, onStatus).kind, Kind::urlUnreachable);
    EXPECT_FALSE(fs::exists(tools.home() / "curl-ran"));
}

TEST_F(AndroidCLIInstallTest, TheScriptIsShownAndRunFromAPrivateFile) {
    // Makes the machine look like x86_64, which is why the first status below names darwin_amd64
    // whatever the host is.
    script("uname", "echo x86_64");
    // curl -fsSL --max-filesize N -o <file> -- <url>
    script("curl", "echo \"$7\" > \"$HOME/url\"; printf 'mkdir -p \"$HOME/.varnel/bin\"\\n"
                   "printf \"#!/bin/sh\\\\n\" > \"$HOME/.varnel/bin/android\"\\nchmod 700 \"$HOME/.varnel/bin/android\"\\n' > \"$5\"");
    // Passes the downloaded script on to sh. Together with the curl above, whose fifth argument is
    // the output file and seventh the URL, this makes the install run exactly what was downloaded.
    script("bash", "exec sh \"$@\"");
    auto result = installAndroidCLI("https://dl.example", yes, onStatus);
    EXPECT_EQ(result.kind, Kind::installed) << result.userMessage();
    EXPECT_EQ(result.payload, (tools.home() / ".varnel/bin/android").string());
    EXPECT_EQ(statuses, (std::vector<std::string> {"1/3 Downloading Android CLI (darwin_amd64)...",
                                                   "2/3 Running android init...", "3/3 Installing Android skills...",
                                                   "Ready"}));
    // One request for the download and one for the run. The second can show the script's text only
    // because the download comes before it.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[1].detail.find("mkdir -p"), std::string::npos);  // the script itself is shown
    // The first install left the tool in place, so a second call reports ready instead of
    // installed.
    EXPECT_EQ(installAndroidCLI("https://dl.example", yes, onStatus).kind, Kind::ready);
}

TEST_F(AndroidCLIInstallTest, ADeclinedRunRunsNothing) {
    // The downloaded script would create ~/ran, so that file tells whether it was executed.
    script("curl", "printf 'touch \"$HOME/ran\"\\n' > \"$5\"");
    script("bash", "exec sh \"$@\"");
    // Agrees only to requests with "Download" in the title, so the script is fetched and the
    // refusal falls on the run.
    Consent onlyDownload = [](const ConsentRequest& r) { return r.title.find("Download") != std::string::npos; };
    EXPECT_EQ(installAndroidCLI("https://dl.example", onlyDownload, onStatus).kind, Kind::failed);
    EXPECT_FALSE(fs::exists(tools.home() / "ran"));
}

// Deliberately resolved once: "which android" is answered once for the runner's PATH and the
// answer kept while the program it names is there (the device mirror asked every 3 s, a shell
// each time); a program that appears later earlier on the PATH is not seen until an install
// looks anew, and one that goes away is looked for again.
TEST_F(AndroidCLIInstallTest, ThePathIsAskedOnceForTheToolAndAgainOnlyWhenItGoesOrAnInstallAsks) {
    auto onPath = tools.home() / "on-path";
    fs::create_directories(onPath);
    ScopedEnvironment path({{"PATH", tools.curatedBin().string() + ":" + onPath.string()}});
    // Creates an executable file at the given place; the lookup needs only its presence, so the
    // script has no body.
    auto place = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, fs::perms::owner_all);
    };
    // One step of a sequence: `change` alters the files first, then the path is looked up, with
    // androidCLIPathAnew when `anew` is set and with androidCLIPath otherwise.
    struct Step {
        std::function<void()> change;
        bool anew;
        std::optional<fs::path> expected;
    };
    const fs::path later = tools.localBin() / "android", first = onPath / "android";
    // The steps build on each other and cannot be reordered. The first one stores the answer "not
    // found", which outlives the tool's arrival in the second; the third looks anew and stores
    // `first`. That answer holds while `later` appears, until the last step removes `first` and a
    // plain lookup has to search again.
    const std::vector<Step> steps = {
        {[] {}, false, std::nullopt},
        {[&] { place(first); }, false, std::nullopt},  // not looked for again
        {[] {}, true, first},
        {[&] { place(later); }, false, first},  // kept while it is there
        {[&] { fs::remove(first); }, false, later},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].change();
        auto found = steps[i].anew ? androidCLIPathAnew() : androidCLIPath();
        EXPECT_EQ(found, steps[i].expected ? std::optional<std::string>(steps[i].expected->string()) : std::nullopt)
            << "step " << i;
    }
}

}  // namespace
}  // namespace varnel
