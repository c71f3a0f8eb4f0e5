#include "common/Discovery.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace tessik::discovery {
namespace {

namespace fs = std::filesystem;

class DiscoveryTest : public ::testing::Test {
protected:
    // The registry makes its own directory, inside one that is removed at the end.
    testing::TemporaryDirectory base_{"discovery-test"};
    fs::path directory_ = base_.path() / "registry";
};

TEST_F(DiscoveryTest, AdvertisementIsFoundByTypeAndEndsWithItsHandle) {
    DirectoryRegistry registry(directory_);
    auto probe = registry.advertise({"_tessik._tcp", "iPhone 15", "127.0.0.1", 40123});
    auto other = registry.advertise({"_other._tcp", "x", "127.0.0.1", 1});
    ASSERT_TRUE(probe.ok());
    ASSERT_TRUE(other.ok());
    auto found = registry.browse("_tessik._tcp");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "iPhone 15");
    EXPECT_EQ(found[0].port, 40123);
    EXPECT_EQ(found[0].pid, ::getpid());
    EXPECT_EQ(fs::status(directory_).permissions() & fs::perms::all, fs::perms::owner_all);
    probe->reset();
    EXPECT_TRUE(registry.browse("_tessik._tcp").empty());
}

TEST_F(DiscoveryTest, EntriesOfEndedProcessesAreDroppedAndJunkIgnored) {
    DirectoryRegistry registry(directory_);
    pid_t child = ::fork();
    if (child == 0) {
        DirectoryRegistry inChild(directory_);
        auto ad = inChild.advertise({"_tessik._tcp", "gone", "127.0.0.1", 2});
        ad->release();  // leave the file behind, as a crashed process would
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    std::ofstream(directory_ / "junk.service.json") << "{not json";
    auto live = registry.advertise({"_tessik._tcp", "live", "127.0.0.1", 3});
    auto found = registry.browse("_tessik._tcp");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "live");
    EXPECT_TRUE(fs::exists(directory_ / "junk.service.json"));
}

TEST_F(DiscoveryTest, BrowserReportsAppearanceAndDisappearance) {
    DirectoryRegistry registry(directory_);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::size_t> sizes;
    Browser browser(registry, "_tessik._tcp", [&](const std::vector<ServiceRecord>& records) {
        std::lock_guard lock(mutex);
        sizes.push_back(records.size());
        changed.notify_all();
    }, std::chrono::milliseconds(10));
    auto waitFor = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return sizes.size() >= count; });
    };
    ASSERT_TRUE(waitFor(1));
    auto ad = registry.advertise({"_tessik._tcp", "iPhone", "127.0.0.1", 4});
    ASSERT_TRUE(waitFor(2));
    ad->reset();
    ASSERT_TRUE(waitFor(3));
    std::lock_guard lock(mutex);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 1, 0}));
}

}  // namespace
}  // namespace tessik::discovery
