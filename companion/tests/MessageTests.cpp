/*
 * Checks the message kinds each end of the link knows and the JSON envelope that carries them. An
 * envelope holds a kind, a Base64 payload, a timestamp and an optional request id, and both
 * encoding and decoding take the set of kinds that applies. The payload is a JSON text of its own,
 * so an envelope can be read before, and independently of, the record inside it. The tests cover
 * the kind tables first, then decoding, encoding and round trips, and last the payload records.
 */
#include "companion/CompanionMessage.h"
#include "testing/HostileJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace tessik::companion {
namespace {

using Status = std::optional<std::string>;

// Compared element by element, so the order here must match the order in which kindsOf lists the
// shared set.
const std::vector<std::string_view> kSharedRaw{
    "sync.full", "event.httpRequest", "event.wsConnection", "event.wsFrame", "event.wsStatusChange",
    "event.wsClose", "event.log", "event.environmentChanged", "event.rulesChanged", "event.qaStatusChanged",
    "event.clear", "heartbeat", "command.switchEnvironment", "command.clearStore", "command.toggleRule",
    "command.replayRequest", "command.fireDeepLink", "command.markQAPassed", "command.markQAFailed",
    "command.resetQAItem", "command.fetchBody", "command.addMockRule", "command.removeMockRule",
    "command.addInterceptRule", "command.removeInterceptRule", "command.findElement", "command.screenText",
    "command.requestSnapshot", "command.requestScreenshot", "command.screenHTML", "response.findElement",
    "response.screenText", "response.snapshot", "response.screenshot", "response.screenHTML"};

// Compared as a set, so the order is free. Some names differ from the shared list by little: this
// one has "event.environmentChange" where the other has "event.environmentChanged", and neither
// end knows the other's spelling.
const std::vector<std::string_view> kProbeRaw{
    "sync.full", "event.httpRequest", "event.wsConnection", "event.wsFrame", "event.wsStatusChange", "event.log",
    "heartbeat", "command.switchEnvironment", "command.clearStore", "command.toggleRule", "command.replayRequest",
    "command.fireDeepLink", "command.markQAPassed", "command.markQAFailed", "command.resetQAItem",
    "command.addMockRule", "command.removeMockRule", "command.addInterceptRule", "command.removeInterceptRule",
    "command.findElement", "command.screenText", "command.requestSnapshot", "command.requestScreenshot",
    "command.screenHTML", "response.findElement", "response.screenText", "response.snapshot",
    "response.screenshot", "response.screenHTML", "event.environmentChange", "event.rulesChange", "event.qaUpdate",
    "event.userDefaultsChange", "event.keychainChange", "command.perfSnapshot", "response.perfSnapshot",
    "command.accessibilityAudit", "response.accessibilityAudit", "command.getWebViewConsole",
    "response.webViewConsole", "command.tap", "response.tap", "command.swipe", "response.swipe",
    "command.typeText", "response.typeText", "command.showOverlay", "command.hideOverlay", "event.hello", "command.hello",
    "response.hello", "event.busy"};

std::vector<std::string_view> rawTextsOf(KindSet set) {
    std::vector<std::string_view> texts;
    // Stores views and not copies, so the texts behind rawValue must outlive the vector.
    for (auto type : kindsOf(set)) texts.push_back(rawValue(type));
    return texts;
}

TEST(MessageKinds, EachEndKnowsExactlyItsOwnSet) {
    EXPECT_EQ(rawTextsOf(KindSet::Shared), kSharedRaw);
    auto probe = rawTextsOf(KindSet::Probe);
    EXPECT_EQ(std::set(kProbeRaw.begin(), kProbeRaw.end()), std::set(probe.begin(), probe.end()));
    // Building a set drops duplicates, so the comparison above would miss a kind listed twice. The
    // count catches it.
    EXPECT_EQ(probe.size(), 52u);
    // Each raw text must lead back to the kind it came from within the same set, so two kinds of
    // one set cannot share a text.
    for (auto set : {KindSet::Shared, KindSet::Probe})
        for (auto type : kindsOf(set)) EXPECT_EQ(messageTypeFromRawValue(rawValue(type), set), type);
}

TEST(MessageKinds, RawTextsMatchExactly) {
    struct Case {
        std::string_view raw;
        bool shared;
        bool probe;
    };
    // Holds a kind known to one end, one known to both and one known to neither. Letter case and
    // surrounding spaces count, so "heartbeat " is not a heartbeat.
    const Case cases[]{
        {"response.tap", false, true},  {"event.clear", true, false}, {"heartbeat", true, true},
        {"Heartbeat", false, false},    {" heartbeat", false, false}, {"heartbeat ", false, false},
        {"response.input", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(messageTypeFromRawValue(c.raw, KindSet::Shared).has_value(), c.shared);
        EXPECT_EQ(messageTypeFromRawValue(c.raw, KindSet::Probe).has_value(), c.probe);
    }
}

TEST(Envelope, DecodingTable) {
    // The defaults let a rejected row stop after ok. They also apply to accepted rows, which then
    // expect a zero timestamp, an empty payload and no request id.
    struct Case {
        const char* name;
        std::string text;
        KindSet set;
        bool ok;
        double timestamp = 0;
        std::string payload = {};
        std::optional<Uuid> requestId = {};
    };
    // The same text can pass or fail depending on the set: "response.tap" decodes at the probe and
    // not at the server. "abc" fails as Base64 because its length is not a multiple of four. The
    // two rows with a bad request id must succeed with the id unset. The row with 600 brackets is
    // well-formed JSON and its deep member would otherwise be ignored, so its depth alone must
    // cause the refusal.
    const Case cases[]{
        {"heartbeat", R"({"type":"heartbeat","payload":"","timestamp":0})", KindSet::Shared, true, 0},
        {"fraction kept", R"({"type":"heartbeat","payload":"","timestamp":1.5})", KindSet::Probe, true, 1.5},
        {"payload bytes", R"({"type":"event.log","payload":"eyJhIjoxfQ==","timestamp":3})", KindSet::Shared, true, 3,
         R"({"a":1})"},
        {"escaped solidus", R"({"type":"event.log","payload":"YS9i","timestamp":2})", KindSet::Shared, true, 2, "a/b"},
        {"extra members ignored", R"({"type":"heartbeat","payload":"","timestamp":7,"x":[1]})", KindSet::Shared, true,
         7},
        {"probe-only kind at the probe", R"({"type":"response.tap","payload":"","timestamp":0})", KindSet::Probe, true},
        {"probe-only kind at the server", R"({"type":"response.tap","payload":"","timestamp":0})", KindSet::Shared,
         false},
        {"server-only kind at the probe", R"({"type":"event.clear","payload":"","timestamp":0})", KindSet::Probe, false},
        {"missing timestamp", R"({"type":"heartbeat","payload":""})", KindSet::Shared, false},
        {"timestamp as text", R"({"type":"heartbeat","payload":"","timestamp":"0"})", KindSet::Shared, false},
        {"missing payload", R"({"type":"heartbeat","timestamp":0})", KindSet::Shared, false},
        {"payload not Base64", R"({"type":"heartbeat","payload":"abc","timestamp":0})", KindSet::Shared, false},
        {"payload not a string", R"({"type":"heartbeat","payload":null,"timestamp":0})", KindSet::Shared, false},
        {"type not a string", R"({"type":12,"payload":"","timestamp":0})", KindSet::Shared, false},
        {"not an object", R"(["heartbeat"])", KindSet::Shared, false},
        {"not JSON", "heartbeat", KindSet::Shared, false},
        {"empty", "", KindSet::Probe, false},
        {"request id kept", R"({"type":"heartbeat","payload":"","timestamp":0,"requestId":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"})",
         KindSet::Probe, true, 0, "", Uuid::fromString("6ba7b810-9dad-11d1-80b4-00c04fd430c8")},
        // Our own optional member: a bad value must not drop the command it rides on.
        {"request id not a UUID", R"({"type":"heartbeat","payload":"","timestamp":0,"requestId":"r-1"})", KindSet::Probe,
         true},
        {"request id a number", R"({"type":"heartbeat","payload":"","timestamp":0,"requestId":7})", KindSet::Shared,
         true},
        {"nested 55,000 deep", testing::deeplyNested(55000), KindSet::Shared, false},
        {"extra member nested too deep",
         R"({"type":"heartbeat","payload":"","timestamp":0,"x":)" + std::string(600, '[') + std::string(600, ']') + "}",
         KindSet::Probe, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = CompanionMessage::decode(c.text, c.set);
        // Stops the test on a mismatch, because the lines below read the message. The error text
        // is fetched just when there is an error.
        ASSERT_EQ(message.ok(), c.ok) << (message.ok() ? "" : message.error().message);
        if (!c.ok) continue;
        EXPECT_EQ(message->timestamp.referenceSeconds(), c.timestamp);
        EXPECT_EQ(stringFromBytes(message->payload), c.payload);
        EXPECT_EQ(message->requestId, c.requestId);
    }
}

TEST(Envelope, EncodesThreeMembersWithSolidusEscaped) {
    // Three 0xFF bytes are 24 one-bits, or four groups of six with the value 63, which Base64
    // writes as four slashes. Each is then escaped in the JSON, so this payload shows the escaping
    // at its densest. The unset request id adds no member.
    CompanionMessage message{CompanionMessageType::eventLog, bytesFromString("\xff\xff\xff"), Date::fromReferenceSeconds(0),
                             std::nullopt};
    auto text = message.encode(KindSet::Shared);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, R"({"type":"event.log","payload":"\/\/\/\/","timestamp":0.0})");
}

TEST(Envelope, RoundTripKeepsEveryField) {
    for (bool withRequestId : {false, true}) {
        SCOPED_TRACE(withRequestId);
        // This kind belongs to the probe set alone, so both directions must use that set. The
        // payload contains a slash and the timestamp a fraction, the two values most easily
        // changed on the way.
        CompanionMessage message{CompanionMessageType::commandPerfSnapshot, bytesFromString(R"({"k":"v/w"})"),
                                 Date::fromReferenceSeconds(123456.789), std::nullopt};
        if (withRequestId) message.requestId = Uuid::random();
        auto text = message.encode(KindSet::Probe);
        ASSERT_TRUE(text.ok());
        // The member must be absent when no id is set, not present as null.
        EXPECT_EQ(text->find("requestId") != std::string::npos, withRequestId);
        auto back = CompanionMessage::decode(*text, KindSet::Probe);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back->type, message.type);
        EXPECT_EQ(back->payload, message.payload);
        EXPECT_EQ(back->timestamp, message.timestamp);
        EXPECT_EQ(back->requestId, message.requestId);
    }
}

TEST(Envelope, KindOutsideTheSendersSetIsNotEncoded) {
    // "command.tap" is in the probe's list but not in the shared one. Encoding reports an error
    // here, so the sender learns of the mistake before the other end has to reject the message.
    auto text = CompanionMessage::empty(CompanionMessageType::commandTap).encode(KindSet::Shared);
    EXPECT_FALSE(text.ok());
}

// The smallest payload record: one required number, with the pair of functions through which the
// JSON layer writes and reads a type.
struct Sample {
    double value;
    void toJson(json::ObjectWriter& writer) const { writer.field("value", value); }
    static Sample fromJson(const json::ObjectReader& reader) { return {reader.required<double>("value")}; }
};

TEST(Envelope, MakeEncodesThePayloadAndStampsAfterwards) {
    Date before = Date::now();
    auto message = CompanionMessage::make(CompanionMessageType::eventLog, Sample{2.5});
    ASSERT_TRUE(message.ok());
    // Equality is allowed, as the clock may not have moved between the two readings.
    EXPECT_GE(message->timestamp, before);
    EXPECT_EQ(stringFromBytes(message->payload), R"({"value":2.5})");
    auto sample = message->decodePayload<Sample>();
    ASSERT_TRUE(sample.ok());
    EXPECT_EQ(sample->value, 2.5);
}

// A NaN measurement must not keep its event (or a later sync) off the link.
TEST(Envelope, NonFinitePayloadIsWrittenAsZero) {
    for (double bad : {std::nan(""), double(INFINITY)}) {
        auto message = CompanionMessage::make(CompanionMessageType::eventLog, Sample{bad});
        ASSERT_TRUE(message.ok());
        EXPECT_EQ(stringFromBytes(message->payload), R"({"value":0.0})");
        // make stamps the current time, so a copy is given the non-finite timestamp by hand. The
        // envelope's own number must become zero in the same way as one inside the payload.
        CompanionMessage stamped = *message;
        stamped.timestamp = Date::fromReferenceSeconds(bad);
        EXPECT_EQ(stamped.encode(KindSet::Probe).value().find(R"("timestamp":0.0)") != std::string::npos, true);
    }
}

TEST(Envelope, PayloadOfTheWrongRecordFailsOnlyThatDecoding) {
    // The envelope is valid and its payload is valid Base64, so decoding succeeds here. The member
    // inside has the wrong type, which shows up when the payload is decoded as a Sample, with the
    // member's name in the error.
    auto message = CompanionMessage::decode(R"({"type":"event.log","payload":"eyJ2YWx1ZSI6InRleHQifQ==","timestamp":0})",
                                            KindSet::Shared);
    ASSERT_TRUE(message.ok());
    auto sample = message->decodePayload<Sample>();
    ASSERT_FALSE(sample.ok());
    EXPECT_EQ(sample.error().message, "value: expected a number");
    // An empty payload is no JSON document, so asking a heartbeat for a record is an error and
    // does not yield a default value.
    EXPECT_FALSE(CompanionMessage::empty(CompanionMessageType::heartbeat).decodePayload<Sample>().ok());
}

}  // namespace
}  // namespace tessik::companion
