#include "core/devices/BuildInstaller.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace BuildInstaller;
using tessik::ProcessRequest;
using tessik::ProcessResult;

constexpr char kUdid[] = "A1B2C3D4-0000-4000-8000-00000000000A";
constexpr char kSerial[] = "emulator-5554";

struct Entry {
    std::string name;
    std::string content;
    bool link = false;
};

// A zip archive written with libzip.
void writeZip(const fs::path& path, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& entry : entries) {
        if (entry.name.back() == '/') {
            zip_dir_add(zip, entry.name.c_str(), ZIP_FL_ENC_RAW);
            continue;
        }
        // libzip frees the buffer it is handed with free().
        auto* copy = static_cast<char*>(std::malloc(entry.content.size() + 1));
        std::copy(entry.content.begin(), entry.content.end(), copy);
        zip_source_t* source = zip_source_buffer(zip, copy, entry.content.size(), 1);
        zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << entry.name;
        if (entry.link)
            zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777u) << 16);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

class BuildInstallerTest : public ::testing::Test {
protected:
    Tools tools() {
        return {[this](const ProcessRequest& request) -> tessik::Result<ProcessResult> {
                    calls.push_back(request.arguments);
                    timeouts.push_back(request.timeout);
                    // What the installer sees of the bundle while it runs.
                    if (request.arguments.size() == 5) sawInfo = fs::exists(fs::path(request.arguments[4]) / "Info.plist");
                    ProcessResult result = answer;
                    return result;
                },
                [this](const std::string& serial, const std::string& apk) {
                    apkInstalls.push_back({serial, apk});
                    return InstallResult{true, "Installed app.apk.", "Success"};
                },
                [this] { return home.path(); }};
    }
    fs::path path(const std::string& name) const { return home.path() / name; }
    std::size_t leftovers() const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(home.path()))
            if (entry.path().filename().string().starts_with("varnel-install-")) ++count;
        return count;
    }

    tessik::testing::TemporaryDirectory home{"varnel-install"};
    std::vector<std::vector<std::string>> calls;
    std::vector<std::optional<std::chrono::milliseconds>> timeouts;
    std::vector<std::pair<std::string, std::string>> apkInstalls;
    ProcessResult answer{0, std::nullopt, false, false, "", ""};
    bool sawInfo = false;
};

TEST_F(BuildInstallerTest, AppBundleInstallsFromAnArgumentVectorWithinTheLimit) {
    fs::create_directories(path("My Shop.app"));
    auto result = install(tools(), kUdid, false, path("My Shop.app"));
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.message, "Installed My Shop.app.");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"xcrun", "simctl", "install", kUdid, path("My Shop.app").string()}));
    EXPECT_EQ(timeouts[0], std::chrono::milliseconds(120000));
}

TEST_F(BuildInstallerTest, AFilePickedInsideABundleStandsForTheBundle) {
    fs::create_directories(path("Shop.app/Frameworks"));
    EXPECT_EQ(resolveBuild(path("Shop.app/Frameworks/Info.plist")), path("Shop.app"));
    EXPECT_EQ(resolveBuild(path("build.apk")), path("build.apk"));
    EXPECT_EQ(resolveBuild(path("notes.txt")), path("notes.txt"));
}

TEST_F(BuildInstallerTest, FailureKeepsTheCommandsLastLines) {
    answer.exitStatus = 1;
    std::string output;
    for (int i = 1; i <= 20; ++i) output += "line " + std::to_string(i) + "\n";
    answer.standardOutput = output + "\n\n";
    auto result = install(tools(), kUdid, false, path("Broken.app"));
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.message, "Could not install Broken.app.");
    EXPECT_TRUE(result.lastOutput.starts_with("line 9\n"));
    EXPECT_TRUE(result.lastOutput.ends_with("line 20"));

    answer = {std::nullopt, 15, true, false, "still going", ""};
    result = install(tools(), kUdid, false, path("Slow.app"));
    EXPECT_EQ(result.message, "The install did not finish within 120 seconds.");
}

TEST_F(BuildInstallerTest, TheKindMustFitTheDeviceAndIdsAreChecked) {
    EXPECT_FALSE(install(tools(), kUdid, false, path("app.apk")).succeeded);
    EXPECT_FALSE(install(tools(), kSerial, true, path("Shop.app")).succeeded);
    EXPECT_FALSE(install(tools(), "x;reboot", false, path("Shop.app")).succeeded);
    EXPECT_FALSE(install(tools(), kUdid, false, "relative/Shop.app").succeeded);
    EXPECT_TRUE(calls.empty());
    auto apk = install(tools(), kSerial, true, path("app.apk"));
    EXPECT_TRUE(apk.succeeded);
    EXPECT_EQ(apkInstalls, (std::vector<std::pair<std::string, std::string>>{{kSerial, path("app.apk").string()}}));
}

TEST_F(BuildInstallerTest, AnIpaIsUnpackedPrivatelyAndItsAppInstalled) {
    writeZip(path("Shop.ipa"), {{"Payload/", ""}, {"Payload/Shop.app/", ""}, {"Payload/Shop.app/Info.plist", "<plist/>"},
                                {"Payload/Shop.app/Shop", "binary"}});
    auto result = install(tools(), kUdid, false, path("Shop.ipa"));
    EXPECT_TRUE(result.succeeded) << result.message;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0][4].ends_with("/Payload/Shop.app"));
    EXPECT_TRUE(sawInfo);
    EXPECT_EQ(leftovers(), 0u);  // the private folder is gone after the install
}

// Unsafe archives are refused whole: nothing is installed and nothing is left behind.
TEST_F(BuildInstallerTest, AnIpaWithAnEntryOutsideItsFolderOrTooManyEntriesIsRefused) {
    const std::vector<std::vector<Entry>> unsafe = {
        {{"Payload/Shop.app/Info.plist", "x"}, {"../escaped", "x"}},
        {{"Payload/../../escaped", "x"}},
        {{"/tmp/absolute", "x"}},
        {{"Payload/Shop.app/link", "/etc", true}},
    };
    for (const auto& entries : unsafe) {
        writeZip(path("bad.ipa"), entries);
        auto result = install(tools(), kUdid, false, path("bad.ipa"));
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.message, "The archive has an entry outside its folder.");
    }
    EXPECT_FALSE(fs::exists(home.path().parent_path() / "escaped"));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(leftovers(), 0u);

    tessik::testing::TemporaryDirectory into{"varnel-unpack"};
    writeZip(path("many.ipa"), {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    auto many = unpackArchive(path("many.ipa"), into.path(), {.maxEntries = 2, .maxBytes = 100});
    ASSERT_FALSE(many.ok());
    EXPECT_EQ(many.error().message, "The archive has too many entries.");
    writeZip(path("big.ipa"), {{"a", std::string(60, 'x')}, {"b", std::string(60, 'y')}});
    auto big = unpackArchive(path("big.ipa"), into.path(), {.maxEntries = 10, .maxBytes = 100});
    ASSERT_FALSE(big.ok());
    EXPECT_EQ(big.error().message, "The archive unpacks to too many bytes.");
}

TEST_F(BuildInstallerTest, AnIpaWithoutAPayloadAppOrNotAZipSaysSo) {
    writeZip(path("empty.ipa"), {{"readme.txt", "hi"}});
    EXPECT_EQ(install(tools(), kUdid, false, path("empty.ipa")).message, "empty.ipa holds no Payload/*.app.");
    std::ofstream(path("text.ipa")) << "not a zip";
    EXPECT_EQ(install(tools(), kUdid, false, path("text.ipa")).message, "The archive could not be opened.");
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace varnel
