#include "server/ProbeCommandHandler.h"

#include "companion/models/ProbeResponses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tessik::probe {
namespace {

using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::PerfSnapshotResponse;

struct Fixture {
    ProbeState state;
    ProbePerfMonitor monitor{[] { return std::optional<std::uint64_t>(2 * 1'048'576); }};
    std::vector<CompanionMessage> sent;
    ProbeCommandHandler handler{state, monitor, [this](const CompanionMessage& m) { sent.push_back(m); }};
};

TEST(ProbeCommandHandler, AnswersPerfSnapshotWithTheRequestId) {
    Fixture f;
    f.state.setScreen("Cart");
    f.monitor.tick(1.0);
    f.monitor.tick(2.0);
    f.monitor.sample(Date::now());

    auto command = CompanionMessage::empty(CompanionMessageType::commandPerfSnapshot);
    command.requestId = Uuid::random();
    f.handler.handle(command);
    f.handler.handle(CompanionMessage::empty(CompanionMessageType::commandPerfSnapshot));

    ASSERT_EQ(f.sent.size(), 2u);
    EXPECT_EQ(f.sent[0].type, CompanionMessageType::responsePerfSnapshot);
    EXPECT_EQ(f.sent[0].requestId, command.requestId);
    EXPECT_FALSE(f.sent[1].requestId.has_value());
    auto reply = f.sent[0].decodePayload<PerfSnapshotResponse>();
    ASSERT_TRUE(reply.ok());
    EXPECT_DOUBLE_EQ(reply->fps, 1.0);
    EXPECT_DOUBLE_EQ(reply->memoryMB, 2.0);
    EXPECT_DOUBLE_EQ(reply->avgFPS, 1.0);
    EXPECT_DOUBLE_EQ(reply->peakMemoryMB, 2.0);
    EXPECT_EQ(reply->screen, "Cart");
}

TEST(ProbeCommandHandler, ClearStoreEmptiesTheStoreWithoutReply) {
    Fixture f;
    f.state.setScreen("Cart");
    f.state.addLog({});
    f.handler.handle(CompanionMessage::empty(CompanionMessageType::commandClearStore));
    EXPECT_TRUE(f.state.logEntries().empty());
    EXPECT_EQ(f.state.currentScreen(), "Unknown");
    EXPECT_TRUE(f.sent.empty());
}

TEST(ProbeCommandHandler, IgnoresKindsThatAreNotCommandsForIt) {
    Fixture f;
    f.state.addLog({});
    for (auto kind : {CompanionMessageType::syncFull, CompanionMessageType::eventLog, CompanionMessageType::responseTap,
                      CompanionMessageType::responsePerfSnapshot, CompanionMessageType::commandToggleRule,
                      CompanionMessageType::commandSwitchEnvironment, CompanionMessageType::heartbeat}) {
        SCOPED_TRACE(std::string(companion::rawValue(kind)));
        f.handler.handle(CompanionMessage::empty(kind));
    }
    EXPECT_TRUE(f.sent.empty());
    EXPECT_EQ(f.state.logEntries().size(), 1u);
}

}  // namespace
}  // namespace tessik::probe
