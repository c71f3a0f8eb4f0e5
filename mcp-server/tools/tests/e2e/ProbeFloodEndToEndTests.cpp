// The sample app's probe, from the shipped tree, under a flood of loopback connections that
// never greet, shown wrong proofs, or asked by more TessikMCPs than it serves, while TessikMCP
// over standard I/O asks for the app's status. Only root plays another account.

#include "AdvertisedProbes.h"
#include "StdioAgent.h"

#include "testing/AnotherAccount.h"
#include "testing/Files.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace tessik::mcp {
namespace {

using namespace std::chrono_literals;
using namespace e2e;
using simulator::testing::SimulatorSession;

constexpr uid_t kAnotherAccount = 65534;
constexpr std::size_t kFloodConnections = 32;

// Processes of account `uid` that open connections to 127.0.0.1:`port` one after another
// as fast as they are let, never greeting, each holding the newest `held` of its own.
class Flood {
public:
    Flood(uid_t uid, std::uint16_t port, std::size_t held) {
        int report[2];
        if (::pipe(report) != 0) throw std::runtime_error("pipe");
        for (int i = 0; i < kProcesses; ++i) {
            pid_t pid = ::fork();
            if (pid == 0) {
                ::close(report[0]);
                ::alarm(120);
                if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
                    ::_exit(3);
                // A full report pipe drops counts, never stalls the flood.
                ::fcntl(report[1], F_SETFL, O_NONBLOCK);
                run(port, held, report[1]);
            }
            pids_.push_back(pid);
        }
        ::close(report[1]);
        ::fcntl(report[0], F_SETFL, O_NONBLOCK);
        closedReports_ = report[0];
    }
    ~Flood() {
        for (pid_t pid : pids_) {
            if (pid <= 0) continue;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(closedReports_);
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    // How many of its connections the server has closed so far.
    std::size_t closed() {
        char buffer[4096];
        for (ssize_t got; (got = ::read(closedReports_, buffer, sizeof buffer)) > 0;)
            closed_ += static_cast<std::size_t>(got);
        return closed_;
    }

    // Until the server has closed `count` more of its connections, for at most 30 s: on a
    // machine loaded by a sanitized build it closes fewer than a hundred a second.
    bool closes(std::size_t count) {
        auto until = closed() + count;
        for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
            if (closed() >= until) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

private:
    [[noreturn]] static void run(std::uint16_t port, std::size_t held, int report) {
        std::deque<int> open;
        for (;;) {
            int fd = tessik::testing::loopbackConnection(port);
            if (fd < 0) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            open.push_back(fd);
            if (open.size() > held) {
                ::close(open.front());
                open.pop_front();
            }
            // Those the server closed are counted and let go.
            for (auto it = open.begin(); it != open.end();) {
                pollfd watched{*it, POLLIN, 0};
                char buffer[4096];
                if (::poll(&watched, 1, 0) != 1 || ::read(*it, buffer, sizeof buffer) > 0) {
                    ++it;
                    continue;
                }
                ::close(*it);
                it = open.erase(it);
                (void)!::write(report, "x", 1);
            }
        }
    }

    // As many processes as it takes to outrun a greeting on a loaded machine.
    static constexpr int kProcesses = 8;
    std::vector<pid_t> pids_;
    int closedReports_ = -1;
    std::size_t closed_ = 0;
};

// The sample app started as an app is on most machines: at the usual soft limit of 1,024
// open descriptors.
class ProbeFloodEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.bootWithSampleApp().has_value());
        std::vector<std::string> launch{CONFINED_PROGRAM, "--open-files", "1024"};
        if (refusesNetlink()) launch.push_back("--no-netlink");
        launch.insert(launch.end(),
                      {"--", "xcrun", "simctl", "launch", "booted", simulator::testing::kSampleAppBundleId});
        auto launched =
            session_.run(launch, {{"SIMCTL_CHILD_DYLD_INSERT_LIBRARIES", simulator::testing::probeLibrary()}});
        ASSERT_TRUE(launched.succeeded()) << launched.standardError;
        // "<bundle id>: <pid>"
        auto colon = launched.standardOutput.rfind(':');
        ASSERT_NE(colon, std::string::npos);
        appPid_ = std::stoi(launched.standardOutput.substr(colon + 1));
        auto probes = advertisedProbes(session_);
        ASSERT_EQ(probes.size(), 1u) << "the sample app's probe advertises itself";
        port_ = probes.front().port;
    }

    virtual bool refusesNetlink() const { return false; }

    // The descriptors the app holds now.
    std::size_t appDescriptors() const {
        std::error_code error;
        auto entries = std::filesystem::directory_iterator("/proc/" + std::to_string(appPid_) + "/fd", error);
        return error ? 0 : static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
    }

    // What the app has written to its standard error (the simulator's log of it) so far.
    std::string appLog() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(session_.home()))
            if (entry.path().filename() == std::string(simulator::testing::kSampleAppBundleId) + ".log")
                return tessik::testing::readFile(entry.path());
        return {};
    }

    // Another account floods the probe while five TessikMCPs of the user's, one after another,
    // each a new greeting as agents start them, ask for the app's status; then one more once
    // the flood is over. Meanwhile the app's descriptors and log are watched.
    void floodWhileTheUserAsks() {
        auto idleDescriptors = appDescriptors();
        ASSERT_GT(idleDescriptors, 0u);
        auto logBefore = appLog().size();
        auto started = std::chrono::steady_clock::now();
        std::atomic<bool> flooding{true};
        std::atomic<std::size_t> mostDescriptors{0};
        std::thread watch([&] {
            while (flooding) {
                mostDescriptors = std::max(mostDescriptors.load(), appDescriptors());
                std::this_thread::sleep_for(5ms);
            }
        });
        {
            Flood flood(kAnotherAccount, port_, kFloodConnections);
            EXPECT_TRUE(flood.closes(1000))
                << "the probe closes the flood's connections as they come; closed so far: " << flood.closed();
            for (int instance = 0; instance < 5; ++instance) {
                SCOPED_TRACE(instance);
                auto server = startServer(session_, session_.environment());
                auto status = tool(*server, 2, "tessik_status", Json::object());
                EXPECT_TRUE(status.starts_with("Tessik: CONNECTED ✅\nBuild: 27\n")) << status;
            }
            EXPECT_TRUE(flood.closes(1000)) << "the flood went on throughout; closed so far: " << flood.closed();
        }
        flooding = false;
        watch.join();
        auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();

        // The places to greet (8), the clients served (up to 5 here) and a few on their way.
        EXPECT_LE(mostDescriptors.load(), idleDescriptors + 24) << "at most, while the flood came";
        auto written = appLog().substr(logBefore);
        auto lines = static_cast<long>(std::count(written.begin(), written.end(), '\n'));
        EXPECT_LE(lines, 8 * (seconds + 2)) << "the log's lines in " << seconds << " s:\n" << written.substr(0, 2000);
        EXPECT_EQ(written.find("Listener failed"), std::string::npos) << written.substr(0, 2000);
        auto probes = advertisedProbes(session_);
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes.front().port, port_) << "the listener kept its port";

        auto server = startServer(session_, session_.environment());
        auto status = tool(*server, 2, "tessik_status", Json::object());
        EXPECT_TRUE(status.starts_with("Tessik: CONNECTED ✅\nBuild: 27\n")) << "once the flood is over: " << status;
    }

    SimulatorSession session_{{.name = "tessik-flood-e2e",
                               .discoveryFolder = "discovery",
                               .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }}};
    pid_t appPid_ = 0;
    std::uint16_t port_ = 0;
};

// The same where a sandbox refuses netlink sockets, so the kernel cannot be asked whose the
// other end of a connection is and the probe has the kernel's socket table alone.
class ConfinedProbeFloodEndToEnd : public ProbeFloodEndToEnd {
protected:
    bool refusesNetlink() const override { return true; }
};

// Mended faults:
// - The probe keeps 8 connections waiting for their greeting and closed the oldest for a
//   ninth. Every account reaches loopback, so another account's flood of connections that
//   never greet pushed the user's TessikMCP out, which answered that the app may not be
//   running. A connection of another account now never displaces one of the user's own.
// - The I/O thread handed every connection to the main thread for its verdict, so a flood
//   held up to thousands of the app's descriptors; at 1,024 the listener failed for want of
//   one and moved to a new port. A connection now gets its place or is closed at once, on the
//   I/O thread, and a listener out of descriptors waits and tries again on its port.
// - Each connection wrote about 100 bytes to the app's log; what connections write is now a
//   few lines a second, and the count of those left out.
TEST_F(ProbeFloodEndToEnd, AnotherAccountsFloodKeepsNoTessikMCPOfTheUsersOutNorFillsTheAppsDescriptorsOrLog) {
    if (!tessik::testing::canPlayAnotherAccount()) GTEST_SKIP() << "only root can play another account";
    floodWhileTheUserAsks();
}

// Mended fault: where the kernel cannot be asked for one socket's owner, the probe read the
// kernel's whole socket table for every connection, milliseconds each under a flood, so the
// user's greetings waited behind the flood until they gave up, and the app stayed busy long
// after it. The table is now read only when a place to greet is contested, at most every
// 100 ms, and what it listed is kept in between.
TEST_F(ConfinedProbeFloodEndToEnd, AnotherAccountsFloodKeepsNoTessikMCPOfTheUsersOutNorFillsTheAppsDescriptorsOrLog) {
    if (!tessik::testing::canPlayAnotherAccount()) GTEST_SKIP() << "only root can play another account";
    floodWhileTheUserAsks();
}

// Mended fault: when the probe closed the greeting, the tools answered that the app may not be
// running. They now say that the probe closed the connection before the greeting was done.
// Here the app's record holds another secret than the probe's, so every proof is wrong.
TEST_F(ProbeFloodEndToEnd, AGreetingTheProbeClosedIsTheAnswersReason) {
    std::filesystem::path record;
    for (const auto& entry : std::filesystem::directory_iterator(*session_.discoveryDirectory()))
        if (entry.path().string().ends_with(".service.json")) record = entry.path();
    ASSERT_FALSE(record.empty());
    auto stored = Json::parse(std::ifstream(record), nullptr, false);
    ASSERT_TRUE(stored.is_object() && stored["secret"].is_string());
    auto secret = stored["secret"].get<std::string>();
    secret.back() = secret.back() == '0' ? '1' : '0';
    stored["secret"] = secret;
    std::ofstream(record, std::ios::trunc) << stored.dump();

    auto server = startServer(session_, session_.environment());
    auto status = tool(*server, 2, "tessik_status", Json::object());
    EXPECT_EQ(status,
              "Tessik: NOT CONNECTED\nGreeting failed: the probe closed the connection before the greeting was "
              "done (it does so when too many connections wait to greet it, or a proof is wrong or late)");
}

// Mended fault: a TessikMCP turned away by a probe that serves as many clients as it may (8)
// answered that the app may not be running and to ensure it runs, and only then why. The
// answer now leads with that the app is busy, and what to do.
TEST_F(ProbeFloodEndToEnd, AProbeServingAllItMayIsTheAnswersReason) {
    std::vector<std::unique_ptr<tessik::testing::PipedProcess>> served;
    for (int instance = 0; instance < 8; ++instance) {
        SCOPED_TRACE(instance);
        served.push_back(startServer(session_, session_.environment()));
        auto status = tool(*served.back(), 2, "tessik_status", Json::object());
        ASSERT_TRUE(status.starts_with("Tessik: CONNECTED ✅\n")) << status;
    }
    auto ninth = startServer(session_, session_.environment());
    const std::string busy =
        "\nBusy: the app turned this TessikMCP away: it serves 8 clients already (tried again every 5s); close one of "
        "them (another TessikMCP, say) to make room";
    EXPECT_EQ(tool(*ninth, 2, "tessik_status", Json::object()), "Tessik: NOT CONNECTED" + busy);
    EXPECT_EQ(tool(*ninth, 3, "tessik_add_mock_rule", Json::object()), "Tessik not connected" + busy);
    EXPECT_EQ(tool(*ninth, 4, "tessik_screen_text", Json::object()), "Tessik not connected" + busy);
}

}  // namespace
}  // namespace tessik::mcp
