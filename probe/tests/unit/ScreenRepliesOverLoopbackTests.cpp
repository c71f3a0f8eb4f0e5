// The inspection commands through a real server: a client on loopback asks, the handler
// reads the app's key window on the main loop, the reply comes back with the request id.

#include "server/ProbeCommandHandler.h"
#include "server/ProbeServer.h"

#include "overlay/RecordingOverlay.h"

#include "FakeEnvironment.h"
#include "ViewTesting.h"
#include "ServerTesting.h"

#include "companion/models/ProbeResponses.h"
#include "simkit/ClassRegistry.h"
#include "simkit/Label.h"
#include "simkit/MethodTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace tessik::probe {
namespace {

using companion::CompanionMessage;
using companion::CompanionMessageType;

// The test thread plays the companion, while server and handler live on the loop's thread. What is
// checked is the whole way round: command in, screen read, reply out with the id of the request.
TEST(ScreenRepliesOverLoopback, ScreenTextIsAnsweredWithTheRequestId) {
    // A random name gives each run a registry of its own, so the client cannot find the server of
    // another run.
    auto directory = std::filesystem::temp_directory_path() / ("probe-inspect-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(directory);
    discovery::DirectoryRegistry registry{directory / "registry"};
    testing::FakeEnvironment environment;
    ProbeState state;
    ProbePerfMonitor monitor;
    ProbeChecklist checklist{[] { return std::vector<companion::TransferableQAResult>{}; }};
    simkit::MethodTable methods;
    simkit::ClassRegistry classes;
    ProbeScreenTracker screens{state, methods, classes};
    testing::TestApp app;
    RecordingOverlay overlay;
    auto window = app.addWindow(true);
    window->addSubview(simkit::Label::create("Welcome back", {24, 40, 300, 40}));
    // Window and screen are set up before the loop thread exists, so no other thread can read them
    // meanwhile.
    screens.controllerDidAppear(testing::NamedController("LoginViewController"));

    // Declared after the state, the app and the overlay, so it is destroyed before them: the loop
    // has stopped and its thread is joined while the objects its work refers to are still alive.
    testing::LoopThread main;
    std::unique_ptr<ProbeServer> server;
    std::unique_ptr<ProbeCommandHandler> handler;
    // Server and handler need each other, so both lambdas capture the pointers by reference and
    // look at them only when a message passes. The command handler is set before `start()`, so no
    // command can arrive without one.
    main.call([&] {
        server = std::make_unique<ProbeServer>(main.loop(), registry,
                                               ProbeSyncBuilder(state, environment, [&] { return screens.currentScreenName(); }),
                                               "Test Phone", ServerOptions{.markerPath = directory / "ready"});
        handler = std::make_unique<ProbeCommandHandler>(state, checklist, monitor, screens,
                                                        app.application, overlay,
                                                        [&](const CompanionMessage& message) { server->send(message); });
        server->setCommandHandler([&](const CompanionMessage& message) { handler->handle(message); });
        server->start();
        return server->port();
    });

    {
        // `call` returned only after the server had started, so its record can be read from the
        // registry at once. The inner block closes the client before the server goes away.
        testing::TestClient client(registry.browse("_tessik._tcp").at(0));
        // The client keeps the greeting to itself, so the first message seen here is the full
        // sync, which already carries the name of the current screen.
        auto sync = client.nextNonHeartbeat();
        ASSERT_TRUE(sync.has_value());
        auto payload = sync->decodePayload<companion::ProbeFullSyncPayload>();
        ASSERT_TRUE(payload.ok());
        EXPECT_EQ(payload->currentScreen, "Login");

        auto command = CompanionMessage::empty(CompanionMessageType::commandScreenText);
        // Without an id of its own the command could not show that the reply repeats it.
        command.requestId = Uuid::random();
        client.send(command);
        auto reply = client.nextNonHeartbeat();
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->type, CompanionMessageType::responseScreenText);
        EXPECT_EQ(reply->requestId, command.requestId);
        auto text = reply->decodePayload<companion::ScreenTextResponse>();
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(text->screen, "Login");
        EXPECT_EQ(text->lines, std::vector<std::string>{"Welcome back"});
    }
    // Both are destroyed on the loop where they work, the server first, because it calls the
    // handler.
    main.call([&] {
        server.reset();
        handler.reset();
    });
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace tessik::probe
