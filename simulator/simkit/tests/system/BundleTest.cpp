/*
 * Checks how a bundle reads its information file and how URLs are passed to handlers by scheme.
 * The bundle tests write the file into a temporary directory and open that directory with
 * Bundle::atPath, which gives either a bundle or an error. The opener test queues its URLs first
 * and then runs the main loop, which is when handlers and completions are called.
 */
#include "simkit/RunLoop.h"
#include "simkit/system/Bundle.h"
#include "simkit/system/UrlOpener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace simkit {
namespace {

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time apart. Tests within one
        // process share the name, so TearDown has to empty it for the next one.
        directory_ = std::filesystem::temp_directory_path() / ("simkit-bundle-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // bundle reads it. Writing again replaces the earlier contents.
    void writeInfo(const std::string& text) { std::ofstream(directory_ / Bundle::kInfoFileName) << text; }

    std::filesystem::path directory_;
};

TEST_F(BundleTest, ReadsTextEntriesOnly)
{
    writeInfo(R"({"CFBundleIdentifier": "com.example.shop", "CFBundleName": "Shop",
                  "CFBundleShortVersionString": "2.1", "CFBundleVersion": 345, "CFBundleDisplayName": null})");
    auto bundle = Bundle::atPath(directory_);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->identifier(), "com.example.shop");
    EXPECT_EQ(bundle->name(), "Shop");
    EXPECT_EQ(bundle->shortVersion(), "2.1");
    EXPECT_FALSE(bundle->build());        // a number is not a text entry
    EXPECT_FALSE(bundle->displayName());  // nor is null
    EXPECT_EQ(bundle->infoDictionary()["CFBundleVersion"], 345);
}

TEST_F(BundleTest, MissingAndBrokenInformationFiles)
{
    // A directory without the file still gives a bundle, just one with no entries.
    auto empty = Bundle::atPath(directory_);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->identifier());
    EXPECT_TRUE(empty->infoDictionary().empty());

    // The second text is valid JSON, but its top level is not an object.
    for (const char* text : {"{broken", "[1, 2]"}) {
        SCOPED_TRACE(text);
        writeInfo(text);
        auto broken = Bundle::atPath(directory_);
        ASSERT_FALSE(broken);
        EXPECT_NE(broken.error().message.find("Info.json"), std::string::npos);
    }
}

TEST(UrlOpenerTest, HandsUrlsToTheirSchemesHandlerOnTheMainLoop)
{
    auto& opener = UrlOpener::shared();
    std::vector<std::string> opened;
    // Schemes match whatever their case: "Shop" is registered, "SHOP" is opened and "shop" is
    // removed. The handler still sees the URL as it was written.
    opener.setHandler("Shop", [&](const net::Url& url) {
        EXPECT_TRUE(isMainThread());
        opened.push_back(url.absoluteString());
        return true;
    });

    std::vector<bool> results;
    opener.open(*net::Url::parse("SHOP://product/42"), [&](bool handled) { results.push_back(handled); });
    opener.open(*net::Url::parse("other://x"), [&](bool handled) { results.push_back(handled); });
    EXPECT_TRUE(opened.empty());  // never at once
    RunLoop::main().runUntilIdle();
    // The opener is shared by the process, and the handler refers to a local vector, so it must be
    // gone before the test ends.
    opener.removeHandler("shop");

    EXPECT_EQ(opened, std::vector<std::string> {"SHOP://product/42"});
    EXPECT_EQ(results, (std::vector<bool> {true, false}));
}

}  // namespace
}  // namespace simkit
