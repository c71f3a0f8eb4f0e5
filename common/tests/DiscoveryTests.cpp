/*
 * Exercises DirectoryRegistry and Browser against real folders on disk, with each test working
 * under a temporary base folder. A record is put in place by advertise, which gives back a handle
 * the record lives and ends with, or is planted by hand as a .service.json file. It is then read
 * back through browse or list, or through a Browser, which looks again at a set interval and calls
 * back when the set of records changes. The refusal tests spoil one property of a folder or file
 * at a time and check the exact reason reported for it.
 */
#include "common/Discovery.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace tessik::discovery {
namespace {

namespace fs = std::filesystem;

class DiscoveryTest : public ::testing::Test {
protected:
    // The registry makes its own directory, inside one that is removed at the end.
    testing::TemporaryDirectory base_{"discovery-test"};
    // Must stay below base_: members are initialised in declaration order and this one reads
    // base_.path(). Only the path is built here, so a test may create the folder itself with
    // whatever permissions it needs.
    fs::path directory_ = base_.path() / "registry";
};

TEST_F(DiscoveryTest, AdvertisementIsFoundByTypeAndEndsWithItsHandle) {
    DirectoryRegistry registry(directory_);
    // The 0 is passed where the pid goes, yet the record found below carries getpid(), so the
    // registry fills in the advertising process's own id.
    auto probe = registry.advertise({"_tessik._tcp", "iPhone 15", "127.0.0.1", 40123, 0, "s3cret", "com.example.shop"});
    auto other = registry.advertise({"_other._tcp", "x", "127.0.0.1", 1});
    ASSERT_TRUE(probe.ok());
    ASSERT_TRUE(other.ok());
    auto found = registry.browse("_tessik._tcp");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "iPhone 15");
    EXPECT_EQ(found[0].port, 40123);
    EXPECT_EQ(found[0].pid, ::getpid());
    EXPECT_EQ(found[0].secret, "s3cret");
    EXPECT_EQ(found[0].bundleId, "com.example.shop");
    EXPECT_EQ(registry.browse("_other._tcp").at(0).bundleId, "") << "a record without one";
    // The mask keeps just the nine rwx bits, which must come to exactly 0700: full access for the
    // owner and nothing for group or others.
    EXPECT_EQ(fs::status(directory_).permissions() & fs::perms::all, fs::perms::owner_all);
    // Resetting the handle withdraws the record while the registry is still in use, so the next
    // browse must already find nothing.
    probe->reset();
    EXPECT_TRUE(registry.browse("_tessik._tcp").empty());
}

// A process that has ended leaves its record behind (a crash, SIGKILL): its record is
// dropped whether or not its parent has reaped it yet. Before, a zombie counted as alive,
// and a client took a relaunched app's predecessor for it.
TEST_F(DiscoveryTest, EntriesOfEndedProcessesAreDroppedAndJunkIgnored) {
    // Both rounds share one folder. The live handle goes out of scope at the end of a round and
    // takes its record with it, so the second round again expects exactly one.
    for (bool reaped : {true, false}) {
        SCOPED_TRACE(reaped ? "reaped" : "a zombie");
        DirectoryRegistry registry(directory_);
        pid_t child = ::fork();
        // The child leaves through _exit, so the destructors of what it inherited by fork do not
        // run; base_ would otherwise remove the folder the parent is still using.
        if (child == 0) {
            DirectoryRegistry inChild(directory_);
            auto ad = inChild.advertise({"_tessik._tcp", "gone", "127.0.0.1", 2});
            ad->release();  // leave the file behind, as a crashed process would
            ::_exit(0);
        }
        // This wait also settles the order: by the time browse runs, the child has written its
        // record and ended.
        siginfo_t info{};
        // Without WNOWAIT the child is reaped; with it, it stays a zombie until the end.
        ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | (reaped ? 0 : WNOWAIT));
        // An unreadable file must neither make browse fail nor be deleted, which is checked at the
        // end of the round.
        std::ofstream(directory_ / "junk.service.json") << "{not json";
        auto live = registry.advertise({"_tessik._tcp", "live", "127.0.0.1", 3});
        auto found = registry.browse("_tessik._tcp");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, "live");
        EXPECT_TRUE(fs::exists(directory_ / "junk.service.json"));
        // Collects the zombie that WNOWAIT left. In the other round waitid has already reaped the
        // child.
        if (!reaped) ::waitpid(child, nullptr, 0);
    }
}

TEST_F(DiscoveryTest, BrowserReportsAppearanceAndDisappearance) {
    DirectoryRegistry registry(directory_);
    // These are declared before the browser whose callback uses them, so they are destroyed after
    // it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::size_t> sizes;
    Browser browser(registry, "_tessik._tcp", [&](const std::vector<ServiceRecord>& records) {
        std::lock_guard lock(mutex);
        sizes.push_back(records.size());
        changed.notify_all();
    }, std::chrono::milliseconds(10));
    // Waits for a total number of reports, not of records. The predicate looks at sizes first, so
    // a report that came before the call is not missed.
    auto waitFor = [&](std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return sizes.size() >= count; });
    };
    // The first, empty report has to be in before anything is advertised; otherwise the first look
    // could already see the record and the sequence would begin with 1 instead of 0.
    ASSERT_TRUE(waitFor(1));
    auto ad = registry.advertise({"_tessik._tcp", "iPhone", "127.0.0.1", 4});
    ASSERT_TRUE(waitFor(2));
    ad->reset();
    ASSERT_TRUE(waitFor(3));
    std::lock_guard lock(mutex);
    // Many looks at 10 ms apart find nothing new and must stay silent; a report for each look
    // would add repeated numbers here.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 1, 0}));
}

// Another local user could otherwise point the MCP server at a listener of theirs.
TEST_F(DiscoveryTest, AFolderThatIsNotPrivateToThisUserIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        std::string reason;
    };
    const Case kCases[] = {
        {"writable by the group", [](const fs::path& d) { fs::create_directory(d); fs::permissions(d, fs::perms(0770)); },
         "writable by other users"},
        {"writable by everyone, like /tmp",
         [](const fs::path& d) { fs::create_directory(d); fs::permissions(d, fs::perms(01777)); }, "writable by other users"},
        {"a link to a private folder",
         [](const fs::path& d) {
             // The expected reason shows that the link itself is judged, not the folder it points
             // at.
             fs::create_directory(d.string() + "-real");
             fs::create_directory_symlink(d.string() + "-real", d);
         },
         "is not a folder"},
        {"a file", [](const fs::path& d) { std::ofstream(d) << "x"; }, "is not a folder"},
        {"owned by another user",
         [](const fs::path& d) {
             fs::create_directory(d);
             // Mode 0700 leaves the owner as the one thing wrong, so the case cannot pass on the
             // permission check.
             fs::permissions(d, fs::perms(0700));
             // ASSERT_EQ returns from this lambda only; after a failed chown the failure is
             // recorded and the loop body still runs on.
             ASSERT_EQ(::chown(d.c_str(), 4321, 4321), 0);
         },
         "owned by user 4321, not by this user"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "owned by another user" && ::geteuid() != 0) continue;  // only root can give a folder away
        // A new base for each case, because each prepare puts something different at the same
        // name.
        testing::TemporaryDirectory base;
        fs::path directory = base.path() / "registry";
        c.prepare(directory);
        DirectoryRegistry registry(directory);
        // The three calls treat one refusal differently: list gives the error, browse turns it
        // into an empty result, and advertise must fail with the same error as list.
        auto listed = registry.list("_tessik._tcp");
        ASSERT_FALSE(listed.ok());
        EXPECT_NE(listed.error().message.find(c.reason), std::string::npos) << listed.error().message;
        EXPECT_TRUE(registry.browse("_tessik._tcp").empty());
        auto advertised = registry.advertise({"_tessik._tcp", "x", "127.0.0.1", 5});
        ASSERT_FALSE(advertised.ok());
        EXPECT_EQ(advertised.error(), listed.error());
    }
}

TEST_F(DiscoveryTest, AMissingFolderIsMadePrivateWithItsParents) {
    fs::path directory = base_.path() / "a" / "b" / "registry";
    DirectoryRegistry registry(directory);
    // Listing comes first, while neither the folder nor its parents a and b exist.
    EXPECT_TRUE(registry.list("_tessik._tcp").ok()) << "nothing advertised yet is no failure";
    ASSERT_TRUE(registry.advertise({"_tessik._tcp", "x", "127.0.0.1", 5}).ok());
    EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(DiscoveryTest, RecordsThatAreNotThisUsersOwnAreIgnoredAndLoggedOnce) {
    std::vector<std::string> lines;
    DirectoryRegistry registry(directory_, [&](std::string_view line) { lines.emplace_back(line); });
    auto good = registry.advertise({"_tessik._tcp", "good", "127.0.0.1", 6});
    ASSERT_TRUE(good.ok());
    fs::path goodFile;
    for (const auto& entry : fs::directory_iterator(directory_)) goodFile = entry.path();
    // The planted record is valid and carries the pid of this running process, so it cannot be
    // dropped as junk or as left by an ended process. Only the state of its file can rule it out.
    std::string planted = R"({"type":"_tessik._tcp","name":"planted","host":"127.0.0.1","port":7,"pid":)" +
                          std::to_string(::getpid()) + "}";

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        std::string reason;
    };
    const Case kCases[] = {
        {"writable by others",
         [&](const fs::path& p) {
             // The mode is set after writing because the umask applies when a file is created, but
             // not to an explicit permission change.
             std::ofstream(p) << planted;
             fs::permissions(p, fs::perms(0666));
         },
         "writable by other users"},
        {"a link to a record elsewhere",
         [&](const fs::path& p) {
             std::ofstream(base_.path() / "elsewhere.json") << planted;
             fs::create_symlink(base_.path() / "elsewhere.json", p);
         },
         "a symbolic link"},
        {"far larger than a record",
         [&](const fs::path& p) { std::ofstream(p) << planted << std::string(100'000, ' '); },
         std::to_string(planted.size() + 100'000) + " bytes, more than a record holds"},
        {"owned by another user",
         [&](const fs::path& p) {
             std::ofstream(p) << planted;
             ASSERT_EQ(::chown(p.c_str(), 4321, 4321), 0);
         },
         "owned by user 4321, not by this user"},
    };
    int index = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "owned by another user" && ::geteuid() != 0) continue;
        // Planted files stay in the folder for the later cases, so each needs a name of its own.
        fs::path file = directory_ / ("planted-" + std::to_string(index++) + ".service.json");
        c.plant(file);
        // Earlier planted files are still seen by the browses below. With the list emptied here, a
        // count of one also proves that those are not logged again.
        lines.clear();
        for (int i = 0; i < 2; ++i) {
            auto found = registry.browse("_tessik._tcp");
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].name, "good");
        }
        ASSERT_EQ(lines.size(), 1u) << "logged once";
        EXPECT_EQ(lines[0], "Ignoring the discovery record " + file.string() + ": " + c.reason);
    }
}

TEST_F(DiscoveryTest, BrowserReportsAFailureOnceAndStopsWatching) {
    fs::create_directory(directory_);
    // A folder open to everyone makes the listing fail, which gives the browser a failure to
    // report instead of records.
    fs::permissions(directory_, fs::perms(0777));
    DirectoryRegistry registry(directory_);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> failures;
    std::atomic<int> reports{0};
    {
        Browser browser(
            registry, "_tessik._tcp", [&](const std::vector<ServiceRecord>&) { ++reports; }, std::chrono::milliseconds(5),
            [&](const Error& error) {
                std::lock_guard lock(mutex);
                failures.push_back(error.message);
                changed.notify_all();
            });
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return !failures.empty(); }));
        // Without this the mutex would be held through the sleep, and a second failure could not
        // be recorded during it. The 50 ms cover about ten intervals of 5 ms.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a watch still running would fail again
    }
    // Read without the mutex, as the browser was destroyed at the end of the block above.
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(reports, 0);
}

TEST(DiscoveryDefaultDirectory, PrefersTheOverrideThenTheRuntimeFolder) {
    testing::TemporaryDirectory runtime{"discovery-runtime"};
    struct Case {
        const char* override_;
        const char* runtime;
        std::string expected;
    };
    const Case kCases[] = {
        {"/x/reg", runtime.path().c_str(), "/x/reg"},
        {nullptr, runtime.path().c_str(), (runtime.path() / "tessik-discovery").string()},
        {"", "", "/tmp/tessik-discovery-" + std::to_string(::getuid())},
    };
    // A null value removes the variable, other text sets it. The 1 makes setenv replace what the
    // previous case left.
    auto set = [](const char* name, const char* value) {
        if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expected);
        set("TESSIK_DISCOVERY_DIR", c.override_);
        set("XDG_RUNTIME_DIR", c.runtime);
        // The expected folder changes within one process, so the environment has to be read at
        // each call rather than remembered from the first.
        EXPECT_EQ(DirectoryRegistry::defaultDirectory(), fs::path(c.expected));
    }
    ::unsetenv("TESSIK_DISCOVERY_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace tessik::discovery
