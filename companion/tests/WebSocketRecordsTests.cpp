/*
 * Checks how captured WebSocket connections and their frames are decoded from JSON. One sample
 * connection with a text and a binary frame is the base for edits that must either decode or fail
 * at a named member, including members inside a frame. Other tests cover a frame on its own, the
 * rule that tells outgoing frames, and the order and payloads of decoded frames.
 */
#include "RecordTesting.h"

#include "companion/models/WebSocketRecords.h"

namespace tessik::companion {
namespace {

using namespace testing;

// The first frame carries payloadString and the second payload, so both ways of holding content
// are covered. The order of the two matters to KeepsTheFrameOrder.
constexpr std::string_view kConnection = R"({
  "id": "A1B2C3D4-E5F6-4789-8ABC-DEF012345678", "url": "wss://chat.example.com/socket", "host": "chat.example.com",
  "startTime": 700000000, "status": "closed",
  "frames": [
    {"id": "11111111-2222-4333-8444-555555555555", "connectionId": "A1B2C3D4-E5F6-4789-8ABC-DEF012345678",
     "timestamp": 700000001, "direction": "Sent", "frameType": "text", "payloadString": "hello"},
    {"id": "66666666-7777-4888-9999-AAAAAAAAAAAA", "connectionId": "A1B2C3D4-E5F6-4789-8ABC-DEF012345678",
     "timestamp": 700000002, "direction": "Received", "frameType": "binary", "payload": "AAEC"}],
  "closeCode": 1000, "closeReason": "bye"})";

TEST(WSConnectionRecord, DecodesAndRejectsMembers) {
    // Edits address members by JSON Pointer, while errors name them by a dotted path with a
    // zero-based index: "/frames/1/direction" becomes "frames[1].direction". The frames member is
    // required but may be empty. The payload "A" fails because a single Base64 character cannot
    // make up a byte.
    const Variant kCases[] = {
        {"no frames", drop("/frames"), "frames"},
        {"empty frames", set("/frames", "[]"), ""},
        {"a frame without direction", drop("/frames/1/direction"), "frames[1].direction"},
        {"a frame with a bad payload", set("/frames/1/payload", R"("A")"), "frames[1].payload"},
        {"close code null", set("/closeCode", "null"), ""},
        {"close code with a fraction", set("/closeCode", "1000.5"), "closeCode"},
        {"no close reason", drop("/closeReason"), ""},
        {"status of any text", set("/status", R"("half-open")"), ""},
        {"no start time", drop("/startTime"), "startTime"},
        {"extra member in a frame", set("/frames/0/mask", "true"), ""},
    };
    checkVariants<TransferableWSConnection>(kConnection, kCases);
}

// The base record has only payloadString, so dropping it leaves a frame with no content at all,
// which must still decode.
TEST(WSFrameRecord, DecodesAndRejectsMembers) {
    const Variant kCases[] = {
        {"neither payload", drop("/payloadString"), ""},
        {"connection id not a UUID", set("/connectionId", R"("c1")"), "connectionId"},
        {"no frame type", drop("/frameType"), "frameType"},
    };
    checkVariants<TransferableWSFrame>(
        R"({"id":"11111111-2222-4333-8444-555555555555","connectionId":"A1B2C3D4-E5F6-4789-8ABC-DEF012345678",)"
        R"("timestamp":1,"direction":"Sent","frameType":"text","payloadString":"hi"})",
        kCases);
}

TEST(WSFrameRecord, OnlyTheExactDirectionSentIsOutgoing) {
    struct Case {
        std::string_view direction;
        bool sent;
    };
    // The comparison is case-sensitive, and anything other than "Sent", even empty text, counts as
    // not outgoing.
    const Case kCases[] = {{"Sent", true}, {"sent", false}, {"Received", false}, {"", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.direction));
        TransferableWSFrame frame;
        frame.direction = c.direction;
        EXPECT_EQ(frame.isSent(), c.sent);
    }
}

TEST(WSConnectionRecord, KeepsTheFrameOrder) {
    auto connection = json::decodeText<TransferableWSConnection>(kConnection);
    // ASSERT stops the test here on failure, so the lines below never dereference a failed result
    // or index missing frames.
    ASSERT_TRUE(connection.ok());
    ASSERT_EQ(connection->frames.size(), 2u);
    EXPECT_EQ(connection->frames[0].payloadString, "hello");
    // The Base64 text "AAEC" decodes to the three bytes 0, 1 and 2.
    EXPECT_EQ(connection->frames[1].payload, (Bytes{0, 1, 2}));
}

}  // namespace
}  // namespace tessik::companion
