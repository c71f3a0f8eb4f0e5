/*
 * Feeds raw output chunks to a log capture and checks that the entries stored in the probe state
 * and the messages sent to the callback agree, pair by pair, on id and text.
 */
#include "log/ProbeLogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessik::probe {
namespace {

using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::TransferableLogEntry;

TEST(ProbeLogCapture, StoresAndSendsEachAppLine) {
    ProbeState state;
    state.setScreen("Settings");
    std::vector<CompanionMessage> sent;
    ProbeLogCapture capture(state, [&](CompanionMessage message) { sent.push_back(std::move(message)); });

    capture.consume("[WARN] Net.Http: slow resp");
    // The first read has no line feed, so its text waits and joins "onse" here. Of the five lines
    // completed, the tagged, empty and invalid UTF-8 ones are dropped, leaving two entries.
    capture.consume("onse\n[TessikProbe] Crash handler installed for x\n\nplain line\n\xFF\xFE\n");

    auto entries = state.logEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, "WARN");
    EXPECT_EQ(entries[0].category, "Net.Http");
    EXPECT_EQ(entries[0].message, "slow response");
    EXPECT_EQ(entries[0].file, "");
    EXPECT_EQ(entries[0].line, 0u);
    EXPECT_EQ(entries[0].screenName, "Settings");
    EXPECT_EQ(entries[1].message, "plain line");
    EXPECT_EQ(entries[1].level, "DEBUG");

    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].type, CompanionMessageType::eventLog);
        auto decoded = sent[i].decodePayload<TransferableLogEntry>();
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->id, entries[i].id);
        EXPECT_EQ(decoded->message, entries[i].message);
    }
}

}  // namespace
}  // namespace tessik::probe
