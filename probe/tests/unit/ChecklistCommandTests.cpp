// The checklist commands: the probe keeps the app's checklist and marks, fails and resets
// its items itself, sending the whole checklist after each change, so a verdict the agent
// gives is one the app shows. (The in-app companion used to be the only one to act on them.)

#include "HandlerTesting.h"

#include "FakeEnvironment.h"
#include "server/ProbeSyncBuilder.h"

#include <gtest/gtest.h>

namespace tessik::probe {
namespace {

using companion::CompanionMessageType;
using companion::TransferableQAResult;

// Fixed ids keep the payloads and expectations repeatable. kRequest is no checklist item: it
// serves as an attached request and, in a later test, as the id of an unknown item.
const Uuid kSignIn = *Uuid::fromString("5E2C7B1A-3F4D-4E8A-9B6C-1D2E3F4A5B6C");
const Uuid kCart = *Uuid::fromString("8A1F6D2C-7B3E-4C5D-A6E7-F8091A2B3C4D");
const Uuid kRequest = *Uuid::fromString("11111111-2222-4333-8444-555555555555");

// The two items start from opposite states: one pending with notes of its own, the other already
// failed with a reason and an attached request. The second gives a pass or a reset something to
// clear. Every call builds a new list, so a test can compare with the untouched original.
std::vector<TransferableQAResult> registered() {
    return {{kSignIn, "Sign in", "me@example.com", "HIGH", {"/api/login"}, "PENDING", "", {}},
            {kCart, "Cart", "", "NORMAL", {}, "FAILED", "total off", {kRequest}}};
}

// Encodes the same command body for all three kinds, reset included. Left-out arguments stay
// absent, which differs from an empty list: a pass without requests leaves the earlier ones
// attached.
std::string markPayload(const Uuid& item, std::optional<std::string> notes = std::nullopt,
                        std::optional<std::vector<Uuid>> requests = std::nullopt) {
    return *json::encodeText(companion::MarkQACommand{item, std::move(notes), std::move(requests)});
}

TEST(ChecklistCommands, EachVerdictChangesTheItemAndSendsTheWholeChecklist) {
    struct Case {
        const char* name;
        CompanionMessageType kind;
        std::string payload;
        Uuid item;
        std::string status;
        std::string failNotes;
        std::vector<Uuid> attached;
    };
    const Case kCases[] = {
        {"passed", CompanionMessageType::commandMarkQAPassed, markPayload(kSignIn, "works"), kSignIn, "PASSED", "", {}},
        {"passed with requests", CompanionMessageType::commandMarkQAPassed,
         markPayload(kSignIn, std::nullopt, std::vector<Uuid>{kRequest}), kSignIn, "PASSED", "", {kRequest}},
        {"failed keeps the notes as its reason", CompanionMessageType::commandMarkQAFailed,
         markPayload(kSignIn, "button dead"), kSignIn, "FAILED", "button dead", {}},
        {"a pass clears the earlier reason", CompanionMessageType::commandMarkQAPassed, markPayload(kCart), kCart,
         "PASSED", "", {kRequest}},
        {"reset clears reason and requests", CompanionMessageType::commandResetQAItem, markPayload(kCart), kCart,
         "PENDING", "", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so a verdict from one cannot reach the next and exactly one
        // message is expected.
        testing::HandlerFixture f;
        f.registeredChecklist = registered();
        f.handle(c.kind, c.payload);

        auto items = f.checklist.items();
        ASSERT_EQ(items.size(), 2u);
        // Items keep the order in which they were registered, so sign-in is at 0 and the cart at
        // 1.
        const auto& changed = items[c.item == kSignIn ? 0 : 1];
        EXPECT_EQ(changed.status, c.status);
        EXPECT_EQ(changed.failNotes, c.failNotes);
        EXPECT_EQ(changed.attachedRequestIds, c.attached);
        EXPECT_EQ(changed.notes, registered()[c.item == kSignIn ? 0 : 1].notes) << "the item's own notes stay";

        ASSERT_EQ(f.sent.size(), 1u);
        EXPECT_EQ(f.sent[0].type, CompanionMessageType::eventQAUpdate);
        // The payload is a bare JSON array of items, with no object around it.
        auto sent = json::decodeText<std::vector<TransferableQAResult>>(stringFromBytes(f.sent[0].payload));
        ASSERT_TRUE(sent.ok());
        // Both items are sent although one changed, so a receiver can replace its list instead of
        // merging.
        EXPECT_EQ(sent->size(), 2u);
        EXPECT_EQ((*sent)[c.item == kSignIn ? 0 : 1].status, c.status);
    }
}

TEST(ChecklistCommands, AnUnknownItemOrAnUndecodablePayloadChangesAndSendsNothing) {
    testing::HandlerFixture f;
    f.registeredChecklist = registered();
    f.handle(CompanionMessageType::commandMarkQAPassed, markPayload(kRequest));
    // Valid JSON, but the id is a number where a string is needed. The three commands fail at
    // different points: no such item, wrong field type, and no JSON at all.
    f.handle(CompanionMessageType::commandMarkQAFailed, "{\"itemId\":42}");
    f.handle(CompanionMessageType::commandResetQAItem, "not json");
    EXPECT_TRUE(f.sent.empty());
    // Both items still have the status they were registered with, so no failed command left a
    // partial change behind.
    EXPECT_EQ(f.checklist.items()[0].status, "PENDING");
    EXPECT_EQ(f.checklist.items()[1].status, "FAILED");
}

TEST(ChecklistCommands, TheFullSyncCarriesTheVerdictsGivenSinceStartUp) {
    testing::HandlerFixture f;
    f.registeredChecklist = registered();
    f.handle(CompanionMessageType::commandMarkQAPassed, markPayload(kSignIn));
    testing::FakeEnvironment environment;
    // The builder gets a function instead of a copy of the items and so can read the checklist as
    // it stands when the sync is built. Sign-in was registered as "PENDING", so "PASSED" can only
    // come from the command handled before.
    auto payload = ProbeSyncBuilder(f.state, environment, {}, {}, [&] { return f.checklist.items(); }).buildFullSync();
    ASSERT_EQ(payload.qaState.results.size(), 2u);
    EXPECT_EQ(payload.qaState.results[0].status, "PASSED");
}

}  // namespace
}  // namespace tessik::probe
