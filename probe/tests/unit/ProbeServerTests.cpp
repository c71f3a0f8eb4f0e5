#include "server/ProbeServer.h"

#include "FakeEnvironment.h"
#include "ServerTesting.h"

#include "common/Secret.h"
#include "companion/models/ProbeCommands.h"
#include "testing/AnotherAccount.h"
#include "testing/Files.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <numeric>
#include <random>
#include <set>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessik::probe {
namespace {

using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::ProbeFullSyncPayload;
using companion::Received;
using testing::FakeEnvironment;
using testing::LoopThread;
using testing::TestClient;

std::filesystem::path makeTempDirectory() {
    auto path = std::filesystem::temp_directory_path() / ("probe-server-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
    return path;
}

using tessik::testing::readFile;

class ProbeServerTest : public ::testing::Test {
protected:
    void SetUp() override { makeServer({}); }
    void TearDown() override {
        main.call([this] { server.reset(); });
        std::filesystem::remove_all(directory);
    }

    void makeServer(ServerOptions options) {
        options.markerPath = directory / "tessprobe_ready";
        options.bundleId = "com.example.shop";
        if (options.heartbeatInterval == ServerOptions{}.heartbeatInterval) options.heartbeatInterval = std::chrono::milliseconds(100);
        main.call([&] {
            server.reset();
            server = std::make_unique<ProbeServer>(main.loop(), registry, ProbeSyncBuilder(state, environment), "Test Phone", options);
            server->setHooks({[this] { ++hookRuns; }});
            server->setCommandHandler([this](const CompanionMessage& message) {
                handledOnMain = handledOnMain && main.loop().isCurrentThread();
                handled.push_back(message);
            });
        });
    }

    std::uint16_t start() {
        return main.call([this] {
            server->start();
            return server->port();
        });
    }

    // Starts a server that serves two clients and lets two wait for their greeting, each for
    // `helloTimeout`; its port.
    std::uint16_t startWithTwoPlaces(std::chrono::milliseconds helloTimeout) {
        ServerOptions options;
        options.maxClients = 2;
        options.helloTimeout = helloTimeout;
        makeServer(options);
        return start();
    }

    // Starts a server whose heartbeats never come within a test, so that only its own sends count.
    void startWithoutHeartbeats() {
        ServerOptions options;
        options.heartbeatInterval = std::chrono::hours(1);
        makeServer(options);
        start();
    }

    // The server's discovery record, as a client finds it.
    discovery::ServiceRecord advertised() { return registry.browse("_tessik._tcp").at(0); }

    // The sends still unfinished once they have all finished, waiting up to 5 seconds: a
    // client can read a message before the server hears that its send completed.
    std::int64_t waitUntilNothingPending() {
        for (int i = 0; i < 250 && main.call([this] { return server->pendingSendCount(); }) > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return main.call([this] { return server->pendingSendCount(); });
    }

    void sendFromMain(const CompanionMessage& message) {
        main.call([&] { server->send(message); });
    }

    std::filesystem::path directory = makeTempDirectory();
    discovery::DirectoryRegistry registry{directory / "registry"};
    FakeEnvironment environment;
    ProbeState state;
    LoopThread main;
    std::unique_ptr<ProbeServer> server;
    int hookRuns = 0;
    std::vector<CompanionMessage> handled;
    bool handledOnMain = true;
};

TEST_F(ProbeServerTest, StartListensAdvertisesRunsHooksAndWritesTheMarker) {
    auto port = start();
    ASSERT_NE(port, 0);
    EXPECT_EQ(readFile(directory / "tessprobe_ready"), "ready");
    auto services = registry.browse("_tessik._tcp");
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].name, "Test Phone");
    EXPECT_EQ(services[0].host, "127.0.0.1");
    EXPECT_EQ(services[0].port, port);
    EXPECT_EQ(services[0].bundleId, "com.example.shop") << "a client picks the app it tests by it";
    EXPECT_EQ(hookRuns, 1);

    // A second start while listening changes nothing.
    std::filesystem::remove(directory / "tessprobe_ready");
    EXPECT_EQ(start(), port);
    EXPECT_FALSE(std::filesystem::exists(directory / "tessprobe_ready"));
    EXPECT_EQ(hookRuns, 1);
}

TEST_F(ProbeServerTest, AClientGetsFullSyncFirstThenHeartbeats) {
    state.setScreen("Home");
    start();
    sendFromMain(CompanionMessage::empty(CompanionMessageType::eventLog));  // no client yet: dropped

    TestClient client(advertised());
    auto first = client.next();
    ASSERT_TRUE(first && first->hasMessage());
    ASSERT_EQ(first->message->type, CompanionMessageType::syncFull);
    auto payload = first->message->decodePayload<ProbeFullSyncPayload>();
    ASSERT_TRUE(payload.ok());
    EXPECT_EQ(payload->deviceName, "iPhone 15");
    EXPECT_EQ(payload->currentScreen, "Home");

    auto second = client.next();
    ASSERT_TRUE(second && second->hasMessage());
    EXPECT_EQ(second->message->type, CompanionMessageType::heartbeat);
    EXPECT_TRUE(second->message->payload.empty());
}

// The sync of a large store is encoded away from the main loop; what the main loop sends
// meanwhile still reaches the client after it.
TEST_F(ProbeServerTest, EventsSentWhileTheFullSyncIsPreparedFollowIt) {
    for (int n = 0; n < 100; ++n) {
        companion::TransferableNetworkRequest request;
        request.id = Uuid::random();
        request.url = "https://example.com/" + std::to_string(n);
        request.responseBody = Bytes(60'000, 'r');
        state.addRequest(request);
    }
    start();
    TestClient client(advertised());
    for (int i = 0; i < 500 && !main.call([this] { return server->isConnected(); }); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sendFromMain(CompanionMessage::empty(CompanionMessageType::eventLog));

    auto first = client.next(std::chrono::seconds(20));
    ASSERT_TRUE(first && first->hasMessage());
    ASSERT_EQ(first->message->type, CompanionMessageType::syncFull);
    auto payload = first->message->decodePayload<ProbeFullSyncPayload>();
    ASSERT_TRUE(payload.ok());
    EXPECT_EQ(payload->httpRequests.size(), 100u);
    auto next = client.nextNonHeartbeat();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->type, CompanionMessageType::eventLog);
}

TEST_F(ProbeServerTest, CommandsReachTheHandlerInOrderOnTheMainLoop) {
    start();
    TestClient client(advertised());
    ASSERT_EQ(client.next()->message->type, CompanionMessageType::syncFull);

    client.send(CompanionMessage::empty(CompanionMessageType::commandPerfSnapshot));
    client.send(CompanionMessage::empty(CompanionMessageType::heartbeat));
    client.sendRawFrame("{not json");
    client.sendRawFrame(R"({"type":"event.clear","payload":"","timestamp":0})");
    client.send(CompanionMessage::empty(CompanionMessageType::commandClearStore));

    for (int i = 0; i < 100 && main.call([this] { return handled.size(); }) < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    main.call([this] {
        ASSERT_EQ(handled.size(), 2u);
        EXPECT_EQ(handled[0].type, CompanionMessageType::commandPerfSnapshot);
        EXPECT_EQ(handled[1].type, CompanionMessageType::commandClearStore);
        EXPECT_TRUE(handledOnMain);
        EXPECT_TRUE(server->isConnected());
    });
}

// NOTE: several TessikMCP instances share one app (the agent's, Varnel's own, the library
// fetch); when each new client replaced the one before, they knocked each other off. Each
// client now has its own sync and sends; events reach all, replies only their asker.
TEST_F(ProbeServerTest, SeveralClientsAreServedAtOnceAndRepliesGoToTheirAsker) {
    main.call([this] {
        server->setCommandHandler([this](const CompanionMessage& command) {
            auto reply = CompanionMessage::empty(CompanionMessageType::responseScreenText);
            reply.requestId = command.requestId;
            server->send(reply);
        });
    });
    start();
    TestClient first(advertised());
    ASSERT_EQ(first.next()->message->type, CompanionMessageType::syncFull);
    TestClient second(advertised());
    ASSERT_EQ(second.next()->message->type, CompanionMessageType::syncFull);
    ASSERT_EQ(main.call([this] { return server->clientCount(); }), 2u);

    auto command = CompanionMessage::empty(CompanionMessageType::commandScreenText);
    command.requestId = Uuid::random();
    second.send(command);
    auto reply = second.nextNonHeartbeat();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->type, CompanionMessageType::responseScreenText);
    EXPECT_EQ(reply->requestId, command.requestId);

    // An event reaches both; the first sees it next, the reply to the second never.
    sendFromMain(CompanionMessage::empty(CompanionMessageType::eventLog));
    for (auto* client : {&first, &second}) {
        auto event = client->nextNonHeartbeat();
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->type, CompanionMessageType::eventLog);
    }

    // The first leaving does not end the second.
    first.close();
    for (int i = 0; i < 250 && main.call([this] { return server->clientCount(); }) != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(main.call([this] { return server->clientCount(); }), 1u);
    sendFromMain(CompanionMessage::empty(CompanionMessageType::eventWsFrame));
    auto event = second.nextNonHeartbeat();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->type, CompanionMessageType::eventWsFrame);
}

// Mended: one more than the bound replaced the oldest client, which came back and replaced
// the next, so with more clients than places every link churned. The clients served keep
// their places; the newcomer is told it is turned away, and closed unserved.
TEST_F(ProbeServerTest, AClientOverTheLimitIsTurnedAwayAndTheServedKeepTheirPlaces) {
    ServerOptions options;
    options.maxClients = 2;
    makeServer(options);
    start();
    TestClient oldest(advertised());
    ASSERT_EQ(oldest.next()->message->type, CompanionMessageType::syncFull);
    TestClient middle(advertised());
    ASSERT_EQ(middle.next()->message->type, CompanionMessageType::syncFull);
    TestClient newest(advertised());

    auto busy = newest.next();
    ASSERT_TRUE(busy && busy->hasMessage());
    ASSERT_EQ(busy->message->type, CompanionMessageType::eventBusy);
    auto told = busy->message->decodePayload<companion::BusyEvent>();
    ASSERT_TRUE(told.ok());
    EXPECT_EQ(told->maxClients, 2);
    auto ending = newest.next();
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->status, Received::Status::Closed);

    EXPECT_EQ(main.call([this] { return server->clientCount(); }), 2u);
    sendFromMain(CompanionMessage::empty(CompanionMessageType::eventLog));
    for (auto* client : {&oldest, &middle}) {
        auto event = client->nextNonHeartbeat();
        ASSERT_TRUE(event.has_value()) << "still served";
        EXPECT_EQ(event->type, CompanionMessageType::eventLog);
    }

    // A place that frees up is taken by the next to come.
    oldest.close();
    for (int i = 0; i < 250 && main.call([this] { return server->clientCount(); }) > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TestClient later(advertised());
    ASSERT_EQ(later.next()->message->type, CompanionMessageType::syncFull);
}

// Safe form: loopback is shared by every account of the machine, and any of them could
// read the app's stored values and drive it. A client must first prove it holds the secret of
// the discovery record (in the user's private registry); any other client is closed
// unserved, and waiting ones never push an admitted client out. Mended: the hello carried the
// secret itself, which whoever listened in its way could show again; what a client sends now
// is of no use on another connection.
TEST_F(ProbeServerTest, SafeFormAClientWithoutTheRecordsSecretIsRefusedAndSeesNothing) {
    auto port = startWithTwoPlaces(std::chrono::milliseconds(300));
    auto record = advertised();
    ASSERT_TRUE(secret::looksLikeSecret(record.secret));
    TestClient admitted(record);
    ASSERT_EQ(admitted.next()->message->type, CompanionMessageType::syncFull);
    EXPECT_TRUE(admitted.proven()) << "the probe proved the secret in turn";
    ASSERT_TRUE(admitted.sentHello().has_value());
    auto seenHello = CompanionMessage::fromRaw(*admitted.sentHello(), companion::KindSet::Probe);
    ASSERT_TRUE(seenHello.ok());
    EXPECT_EQ(stringFromBytes(seenHello->payload).find(record.secret), std::string::npos) << "never in the clear";
    CompanionMessage inTheClear{CompanionMessageType::commandHello,
                                bytesFromString(R"({"secret":")" + record.secret + R"("})"), Date::now(), std::nullopt};

    auto otherSecret = record.secret;
    otherSecret.back() = otherSecret.back() == '0' ? '1' : '0';
    auto screenText = CompanionMessage::empty(CompanionMessageType::commandScreenText);
    const struct {
        const char* name;
        std::optional<std::string> secret;  // none: no hello
        std::optional<CompanionMessage> first;  // sent after the hello, or first
    } cases[] = {
        {"a command first", std::nullopt, screenText},
        {"another secret", otherSecret, screenText},
        {"an empty secret", std::string(), screenText},
        {"the secret's start", record.secret.substr(0, 10), std::nullopt},
        {"silence", std::nullopt, std::nullopt},
        {"the secret in the clear, as clients showed it before", std::nullopt, inTheClear},
        {"the hello another connection proved the secret with, replayed", std::nullopt, *seenHello},
    };
    std::vector<std::unique_ptr<TestClient>> refused;
    for (const auto& c : cases) {
        refused.push_back(std::make_unique<TestClient>(port, c.secret));
        if (c.first) refused.back()->send(*c.first);
    }
    for (std::size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto first = refused[i]->next();
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->status, Received::Status::Closed) << "no sync, no heartbeat, nothing";
    }
    main.call([this] {
        EXPECT_TRUE(handled.empty()) << "no command of theirs ran";
        EXPECT_EQ(server->clientCount(), 1u);
    });
    sendFromMain(CompanionMessage::empty(CompanionMessageType::eventLog));
    auto event = admitted.nextNonHeartbeat();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->type, CompanionMessageType::eventLog);

    // A hello after admission is no command.
    admitted.send(*seenHello);
    admitted.send(screenText);
    for (int i = 0; i < 100 && main.call([this] { return handled.size(); }) < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    main.call([this] {
        ASSERT_EQ(handled.size(), 1u);
        EXPECT_EQ(handled[0].type, CompanionMessageType::commandScreenText);
    });
}

// A connection to 127.0.0.1:`port` that has had the server's answer (its challenge, or its
// closing) and never greets; -1 when no answer came.
int answeredConnection(std::uint16_t port) {
    int fd = tessik::testing::loopbackConnection(port);
    pollfd answer{fd, POLLIN, 0};
    if (fd < 0 || ::poll(&answer, 1, 5000) != 1) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

// Whether the server has closed the connection.
bool isClosed(int fd) {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {}
    return got == 0;
}

// Opens `count` such connections as account `uid`, one after another, and holds them; how many
// of them the server had closed a moment after the last.
int closedOfConnectionsAs(uid_t uid, std::uint16_t port, int count) {
    pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);
        if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(255);
        std::vector<int> connections;
        for (int i = 0; i < count; ++i) {
            connections.push_back(answeredConnection(port));
            if (connections.back() < 0) ::_exit(254);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::_exit(static_cast<int>(std::count_if(connections.begin(), connections.end(), isClosed)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Mended fault: one more connection than may wait for its greeting closed the oldest waiting,
// and every account reaches loopback: another account's connections that never greet pushed
// the user's own clients out. Now the oldest waiting of another account gives way first; one
// of another account never displaces one of the user's own, and is closed itself when only
// the user's own wait.
TEST_F(ProbeServerTest, WaitingConnectionsOfAnotherAccountNeverPushTheUsersOwnOut) {
    if (!tessik::testing::canPlayAnotherAccount()) GTEST_SKIP() << "only root can play another account";
    constexpr uid_t kAnotherAccount = 4399;
    auto port = startWithTwoPlaces(std::chrono::seconds(30));
    int mine = answeredConnection(port);
    ASSERT_GE(mine, 0);

    EXPECT_EQ(closedOfConnectionsAs(kAnotherAccount, port, 3), 2) << "the newest of the other account's waits beside mine";
    EXPECT_FALSE(isClosed(mine)) << "still waiting";

    int alsoMine = answeredConnection(port);
    ASSERT_GE(alsoMine, 0);
    EXPECT_EQ(closedOfConnectionsAs(kAnotherAccount, port, 1), 1) << "only the user's own wait";
    EXPECT_FALSE(isClosed(mine));
    EXPECT_FALSE(isClosed(alsoMine));

    TestClient admitted(advertised());
    ASSERT_EQ(admitted.next()->message->type, CompanionMessageType::syncFull) << "a proven client is served";
    ::close(mine);
    ::close(alsoMine);
}

// Mended fault: the I/O thread handed every connection to the main thread for its place to
// greet, so while the app's main thread was busy a flood held a descriptor each, thousands of
// them, until the listener failed for want of one. A connection now gets its place, or is
// closed, on the I/O thread as it is accepted, and a proven client is admitted there too.
TEST_F(ProbeServerTest, ConnectionsGetTheirPlaceOrAreClosedWhileTheMainThreadIsBusy) {
    auto port = startWithTwoPlaces(std::chrono::seconds(30));
    std::promise<void> release;
    main.loop().post([done = release.get_future().share()] { done.wait(); });

    std::vector<int> connections;
    for (int i = 0; i < 40; ++i) {
        connections.push_back(answeredConnection(port));
        if (connections.back() < 0) {
            release.set_value();
            FAIL() << "connection " << i << " had no answer while the main thread was busy";
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(std::count_if(connections.begin(), connections.end(), isClosed), 38) << "two wait for their greeting";
    EXPECT_FALSE(isClosed(connections.back())) << "the newest of the user's own waits";

    // Proven on the I/O thread; served once the main thread is free again.
    TestClient admitted(advertised());
    release.set_value();
    ASSERT_EQ(admitted.next()->message->type, CompanionMessageType::syncFull);
    for (int fd : connections) ::close(fd);
}

TEST_F(ProbeServerTest, OverTheSendLimitOnlyHeartbeatsAndFullSyncsGoOut) {
    ServerOptions options;
    options.maxPendingSends = 0;
    makeServer(options);
    start();
    TestClient client(advertised());
    ASSERT_EQ(client.next()->message->type, CompanionMessageType::syncFull);

    sendFromMain(CompanionMessage::empty(CompanionMessageType::eventLog));
    sendFromMain(CompanionMessage::empty(CompanionMessageType::heartbeat));
    auto next = client.next();
    ASSERT_TRUE(next && next->hasMessage());
    EXPECT_EQ(next->message->type, CompanionMessageType::heartbeat);
}

// The default limit: with 64 sends unfinished the 65th ordinary one is refused, and once
// they have finished there is room again.
TEST_F(ProbeServerTest, TheSixtyFifthSendInFlightIsRefusedUntilCompletionsMakeRoom) {
    ASSERT_EQ(ServerOptions{}.maxPendingSends, 64);
    startWithoutHeartbeats();
    TestClient client(advertised());
    ASSERT_EQ(client.next()->message->type, CompanionMessageType::syncFull);
    ASSERT_EQ(waitUntilNothingPending(), 0);

    // In one turn of the main loop: no completion can come in between.
    auto [beforeRefused, afterRefused] = main.call([this] {
        for (int i = 0; i < 64; ++i) server->send(CompanionMessage::empty(CompanionMessageType::eventLog));
        auto before = server->pendingSendCount();
        server->send(CompanionMessage::empty(CompanionMessageType::eventHttpRequest));
        return std::pair{before, server->pendingSendCount()};
    });
    EXPECT_EQ(beforeRefused, 64);
    EXPECT_EQ(afterRefused, 64);
    for (int i = 0; i < 64; ++i) {
        auto event = client.nextNonHeartbeat();
        ASSERT_TRUE(event.has_value()) << "event " << i;
        EXPECT_EQ(event->type, CompanionMessageType::eventLog);
    }

    ASSERT_EQ(waitUntilNothingPending(), 0);
    sendFromMain(CompanionMessage::empty(CompanionMessageType::eventWsFrame));
    auto next = client.nextNonHeartbeat();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->type, CompanionMessageType::eventWsFrame) << "the refused send never went out";
}

// The rules list and the checklist are state, not log lines: with the queue full they are
// not dropped but wait, the newest of each kind, and go out once sends finish.
TEST_F(ProbeServerTest, AStateEventThatFindsTheQueueFullArrivesAsTheNewestOfItsKind) {
    startWithoutHeartbeats();
    TestClient client(advertised());
    ASSERT_EQ(client.next()->message->type, CompanionMessageType::syncFull);
    ASSERT_EQ(waitUntilNothingPending(), 0);
    auto stateEvent = [](CompanionMessageType type, std::string_view text) {
        auto message = CompanionMessage::empty(type);
        message.payload = bytesFromString(text);
        return message;
    };
    main.call([&] {
        for (int i = 0; i < 64; ++i) server->send(CompanionMessage::empty(CompanionMessageType::eventLog));
        server->send(stateEvent(CompanionMessageType::eventRulesChange, "rules 1"));
        server->send(stateEvent(CompanionMessageType::eventQAUpdate, "checklist 1"));
        server->send(stateEvent(CompanionMessageType::eventRulesChange, "rules 2"));
    });
    std::vector<std::string> states;
    for (int i = 0; i < 66; ++i) {
        auto event = client.nextNonHeartbeat();
        ASSERT_TRUE(event.has_value()) << "event " << i;
        if (event->type != CompanionMessageType::eventLog) states.push_back(stringFromBytes(event->payload));
    }
    EXPECT_EQ(states, (std::vector<std::string>{"checklist 1", "rules 2"}));
}

// Loading threads ask hasClients() whether an event has anyone to go to: it holds from the
// client's admission (before its sync is taken) until the client is gone.
TEST_F(ProbeServerTest, AClientThatLeavesIsALostConnection) {
    start();
    EXPECT_FALSE(server->hasClients());
    {
        TestClient client(advertised());
        ASSERT_EQ(client.next()->message->type, CompanionMessageType::syncFull);
        EXPECT_TRUE(server->hasClients());
    }
    bool connected = true;
    for (int i = 0; i < 100 && connected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        connected = main.call([this] { return server->isConnected(); });
    }
    EXPECT_FALSE(connected);
    EXPECT_FALSE(server->hasClients());
    EXPECT_EQ(main.call([this] { return server->pendingSendCount(); }), 0);

    // The listener goes on: the next client is served as the first was.
    TestClient again(advertised());
    EXPECT_EQ(again.next()->message->type, CompanionMessageType::syncFull);
}

// Holds the main loop in one long turn until released, at the latest when it goes.
class MainLoopHold {
public:
    explicit MainLoopHold(LoopThread& main) {
        main.loop().post([held = release_.get_future().share()] { held.wait(); });
    }
    ~MainLoopHold() { release(); }
    void release() {
        if (!isReleased_) release_.set_value();
        isReleased_ = true;
    }

private:
    std::promise<void> release_;
    bool isReleased_ = false;
};

// The event of `record`, as the network capture queues it.
ProbeServer::EventMaker requestEvent(ProbeState::SharedRequest record) {
    return [record = std::move(record)] { return CompanionMessage::make(CompanionMessageType::eventHttpRequest, *record); };
}

ProbeState::SharedRequest requestTo(std::string url) {
    companion::TransferableNetworkRequest record;
    record.id = Uuid::random();
    record.url = std::move(url);
    return std::make_shared<const companion::TransferableNetworkRequest>(std::move(record));
}

// Deliberately not as the platform does it: there every send runs on the main thread. An
// event captured on another thread goes from there to the I/O thread instead, so it reaches
// every client while the app's main thread is busy, and its send is counted done there.
TEST_F(ProbeServerTest, AQueuedEventReachesEveryClientWithoutTheMainLoop) {
    startWithoutHeartbeats();
    EXPECT_FALSE(server->queueEvent(requestEvent(requestTo("https://example.com/unheard")))) << "no client to hear it";
    TestClient first(advertised());
    TestClient second(advertised());
    for (auto* client : {&first, &second}) {
        auto sync = client->nextNonHeartbeat();
        ASSERT_TRUE(sync && sync->type == CompanionMessageType::syncFull);
    }

    MainLoopHold hold(main);
    std::thread([this] {
        EXPECT_TRUE(server->queueEvent(requestEvent(requestTo("https://example.com/heard"))));
        server->sendQueuedEvents();
    }).join();
    for (auto* client : {&first, &second}) {
        auto event = client->nextNonHeartbeat();
        ASSERT_TRUE(event.has_value()) << "the event waited for the main loop";
        ASSERT_EQ(event->type, CompanionMessageType::eventHttpRequest);
        EXPECT_EQ(event->decodePayload<companion::TransferableNetworkRequest>()->url, "https://example.com/heard");
    }
    hold.release();
    EXPECT_EQ(waitUntilNothingPending(), 0);
}

// Requests stored and queued from several threads while a second client comes: each client
// gets every request stored while it is served, in its full sync or as an event after it,
// each thread's events in the order queued; the client there from the start gets each
// exactly once.
TEST_F(ProbeServerTest, QueuedEventsReachEachClientInOrderAndNoneIsMissed) {
    startWithoutHeartbeats();
    TestClient early(advertised());
    auto firstSync = early.nextNonHeartbeat();
    ASSERT_TRUE(firstSync && firstSync->type == CompanionMessageType::syncFull);

    // Within the send limit, so that none is dropped.
    constexpr int kThreads = 3;
    constexpr int kEach = 20;
    auto urlOf = [](int thread, int n) { return "https://example.com/" + std::to_string(thread) + "/" + std::to_string(n); };
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int n = 0; n < kEach; ++n) {
                auto stored = state.addRequest(*requestTo(urlOf(t, n)));
                EXPECT_TRUE(server->queueEvent(requestEvent(stored)));
                server->sendQueuedEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    TestClient late(advertised());
    auto sync = late.nextNonHeartbeat();
    ASSERT_TRUE(sync && sync->type == CompanionMessageType::syncFull);
    for (auto& producer : producers) producer.join();

    // Each thread's requests seen so far, by number, in the order they came.
    struct Seen {
        std::set<std::string> urls;
        std::vector<std::vector<int>> byThread = std::vector<std::vector<int>>(kThreads);
        void add(const std::string& url) {
            urls.insert(url);
            auto rest = url.substr(std::string("https://example.com/").size());
            byThread.at(std::stoul(rest)).push_back(std::stoi(rest.substr(rest.find('/') + 1)));
        }
        void readEvents(TestClient& client, std::size_t until) {
            while (urls.size() < until) {
                auto event = client.nextNonHeartbeat();
                if (!event) return;
                ASSERT_EQ(event->type, CompanionMessageType::eventHttpRequest);
                add(event->decodePayload<companion::TransferableNetworkRequest>()->url);
            }
        }
    };
    constexpr std::size_t kAll = kThreads * kEach;
    Seen fromStart;
    fromStart.readEvents(early, kAll);
    EXPECT_EQ(fromStart.urls.size(), kAll);
    for (int t = 0; t < kThreads; ++t) {
        std::vector<int> expected(kEach);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(fromStart.byThread[t], expected) << "thread " << t;
    }

    Seen joined;
    auto synced = sync->decodePayload<ProbeFullSyncPayload>();
    ASSERT_TRUE(synced.ok());
    for (const auto& record : synced->httpRequests) joined.urls.insert(record.url);
    joined.readEvents(late, kAll);
    EXPECT_EQ(joined.urls.size(), kAll) << "a request neither in the sync nor sent";
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(std::is_sorted(joined.byThread[t].begin(), joined.byThread[t].end())) << "thread " << t;
}

// The descriptor of this process's listening socket on `port`, or -1.
int listeningDescriptor(std::uint16_t port) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t flagLength = sizeof listening;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagLength) == 0 &&
            listening != 0)
            return fd;
    }
    return -1;
}

TEST_F(ProbeServerTest, AFailedListenerTakesItsMarkerAwayAndStartsAgain) {
    ServerOptions options;
    options.restartDelay = std::chrono::milliseconds(50);
    makeServer(options);
    auto port = start();
    int fd = listeningDescriptor(port);
    ASSERT_GE(fd, 0);

    // Shutting a listening socket down makes its pending accept fail.
    ::shutdown(fd, SHUT_RDWR);
    bool restarted = false;
    for (int i = 0; i < 200 && !restarted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        restarted = main.call([this] { return hookRuns == 2; });
    }
    ASSERT_TRUE(restarted);
    auto newPort = main.call([this] { return server->port(); });
    EXPECT_NE(newPort, 0);
    EXPECT_EQ(readFile(directory / "tessprobe_ready"), "ready");
    auto services = registry.browse("_tessik._tcp");
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].port, newPort);

    TestClient client(advertised());
    EXPECT_EQ(client.next()->message->type, CompanionMessageType::syncFull);
}

}  // namespace
}  // namespace tessik::probe
