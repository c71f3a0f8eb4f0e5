/*
 * Checks the full sync payload in its two JSON dialects. The probe form nests environments, rules
 * and QA results in state objects and adds screen, device and app names as well as recorded flows,
 * while the shared form keeps its lists at the top level. Both start with the same three lists,
 * which a macro supplies to the two sample texts. Each decoding test changes one member of its
 * sample and names the path of the expected error, and further tests fix the exact JSON written
 * for empty payloads, keychain entries and flow steps.
 */
#include "RecordTesting.h"

#include "companion/models/FullSyncPayload.h"

namespace tessik::companion {
namespace {

using namespace testing;

// One element of each list, so every element record is reached from the top.
#define TESSIK_COMMON_LISTS                                                                                          \
    R"("httpRequests": [{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "timestamp": 1, "url": "https://a.example/x",)" \
    R"( "host": "a.example", "path": "/x", "method": "GET", "requestHeaders": {}, "statusCode": 200,)"                 \
    R"( "responseHeaders": {}, "duration": 0.2, "isMocked": false, "isIntercepted": false,)"                          \
    R"( "isEnvironmentRewritten": false, "source": "URLSession"}],)"                                                    \
    R"("wsConnections": [],)"                                                                                          \
    R"("logEntries": [{"id": "0E9A2C5A-3B1F-4C55-9F7E-2E6C8D1B4A90", "timestamp": 2, "level": "INFO",)"                \
    R"( "category": "app", "message": "ready", "file": "", "line": 0}],)"

// The common lists end in a comma, so the text after them must begin with another member. The
// first flow step fills every member the cases below touch and the second has just action and
// screen, so both the full and the smallest step are decoded. The paths in the cases index into
// this text, so reordering its lists changes what they test.
constexpr std::string_view kProbePayload =
    "{" TESSIK_COMMON_LISTS R"(
  "environmentState": {"environments": [{"id": "1B4E28BA-2FA1-41D2-883F-0016D3CCA427", "name": "Prod",
                        "baseURLs": ["https://a.example"], "notes": ""}],
                       "activeEnvironmentId": "1B4E28BA-2FA1-41D2-883F-0016D3CCA427"},
  "rulesState": {"rewriteRules": [], "mockRules": [], "interceptRules": [
      {"id": "D3BAE504-8C6F-4B3D-9E40-9FAC7D5B3082", "name": "Hold", "matchPattern": {"mode": "contains", "pattern": "/pay"},
       "isEnabled": true, "createdAt": 5}]},
  "qaState": {"results": [{"id": "E4CBF615-9D70-4C4E-A051-A0BD8E6C4193", "title": "Login", "notes": "", "priority": "",
              "endpoints": [], "status": "", "failNotes": "", "attachedRequestIds": []}], "buildNumber": "42"},
  "userDefaultsEntries": [{"id": "k", "key": "k", "displayValue": "1", "valueType": "Int"}],
  "keychainEntries": [{"id": "kc", "itemClass": "genp", "service": "s", "account": "a", "createdAt": 3, "modifiedAt": 4}],
  "currentScreen": "Home", "deviceName": "iPhone 15", "appName": "Shop", "appVersion": "1.2",
  "recordedFlows": [{"id": "A1B2C3D4-E5F6-4789-8ABC-DEF012345678", "name": "Checkout", "description": "buy one",
      "steps": [{"action": "tap", "screen": "Home", "label": "Buy", "text": "x", "startCoordinates": {"x": 10.5, "y": 20},
                 "endCoordinates": {"x": 30, "y": 40}, "extra": {"note": "first"}},
                {"action": "type_text", "screen": "Form"}],
      "recordedAt": 700000000.5, "device": {"name": "iPhone 15", "screenWidth": 393, "screenHeight": 852, "scale": 3}}]})";

// The same kinds of data laid out flat: environments, rule lists, qaResults and buildNumber are
// top-level members here. The keychain entry has a label but no dates, since this form does not
// carry them.
constexpr std::string_view kSharedPayload = "{" TESSIK_COMMON_LISTS R"(
  "environments": [{"id": "1B4E28BA-2FA1-41D2-883F-0016D3CCA427", "name": "Prod", "baseURLs": [], "notes": ""}],
  "activeEnvironmentId": "1B4E28BA-2FA1-41D2-883F-0016D3CCA427",
  "rewriteRules": [{"id": "B1F8C3E2-6A4D-4F1B-9C2E-7D8A5B3F1E60", "name": "r", "matchPattern": {"mode": "m", "pattern": "p"},
                    "replacementHost": "h", "isEnabled": false, "createdAt": 0}],
  "mockRules": [], "interceptRules": [],
  "qaResults": [{"id": "E4CBF615-9D70-4C4E-A051-A0BD8E6C4193", "title": "Login", "notes": "", "priority": "",
                 "endpoints": [], "status": "PASSED", "failNotes": "", "attachedRequestIds": []}],
  "buildNumber": "42", "userDefaultsEntries": [],
  "keychainEntries": [{"id": "kc", "itemClass": "genp", "service": "s", "account": "a", "label": "l"}]})";

TEST(ProbeFullSync, DecodesAndRejectsMembers) {
    // An empty path means the changed text must still decode. That holds for the optional members,
    // where null counts the same as absent, and for unknown members at any of the depths tried.
    // Otherwise the error must give the full path down to the bad value, such as
    // recordedFlows[0].steps[1].action, and one bad element fails the whole payload. Whole-number
    // members reject fractions: a scale of 3 is read, 2.5 is not. Actions are matched by their
    // JSON text, so "type_text" is valid where "typeText" is not.
    const Variant kCases[] = {
        {"no recorded flows", drop("/recordedFlows"), ""},
        {"recorded flows null", set("/recordedFlows", "null"), ""},
        {"no active environment", drop("/environmentState/activeEnvironmentId"), ""},
        {"extra member at the top", set("/sequence", "7"), ""},
        {"extra member in qaState", set("/qaState/owner", R"("qa")"), ""},
        {"extra member in a step", set("/recordedFlows/0/steps/0/force", "1"), ""},
        {"no environment state", drop("/environmentState"), "environmentState"},
        {"no current screen", drop("/currentScreen"), "currentScreen"},
        {"no build number", drop("/qaState/buildNumber"), "qaState.buildNumber"},
        {"no mock rule list", drop("/rulesState/mockRules"), "rulesState.mockRules"},
        {"a bad request status", set("/httpRequests/0/statusCode", "2.5"), "httpRequests[0].statusCode"},
        {"a keychain date as text", set("/keychainEntries/0/createdAt", R"("now")"), "keychainEntries[0].createdAt"},
        {"keychain entries not a list", set("/keychainEntries", "{}"), "keychainEntries"},
        {"no keychain entries", drop("/keychainEntries"), "keychainEntries"},
        {"a bad QA result", drop("/qaState/results/0/failNotes"), "qaState.results[0].failNotes"},
        {"flow without device", drop("/recordedFlows/0/device"), ""},
        {"flow without description", drop("/recordedFlows/0/description"), "recordedFlows[0].description"},
        {"device scale with a fraction", set("/recordedFlows/0/device/scale", "2.5"), "recordedFlows[0].device.scale"},
        {"flow without steps", drop("/recordedFlows/0/steps"), "recordedFlows[0].steps"},
        {"action as a case name", set("/recordedFlows/0/steps/1/action", R"("typeText")"),
         "recordedFlows[0].steps[1].action"},
        {"action in other letter case", set("/recordedFlows/0/steps/0/action", R"("Tap")"),
         "recordedFlows[0].steps[0].action"},
        {"action outside the table", set("/recordedFlows/0/steps/0/action", R"("pinch")"),
         "recordedFlows[0].steps[0].action"},
        {"action not a string", set("/recordedFlows/0/steps/0/action", "0"), "recordedFlows[0].steps[0].action"},
        {"long press", set("/recordedFlows/0/steps/0/action", R"("long_press")"), ""},
        {"step extra with a number", set("/recordedFlows/0/steps/0/extra/count", "2"),
         "recordedFlows[0].steps[0].extra.count"},
        {"coordinate as text", set("/recordedFlows/0/steps/0/endCoordinates/y", R"("4")"),
         "recordedFlows[0].steps[0].endCoordinates.y"},
        {"recorded at as text", set("/recordedFlows/0/recordedAt", R"("2024-01-01")"), "recordedFlows[0].recordedAt"},
    };
    checkVariants<ProbeFullSyncPayload>(kProbePayload, kCases);
}

TEST(SharedFullSync, DecodesAndRejectsMembers) {
    // The active environment may be missing, but if present it has to be a UUID: a bad value is an
    // error and is not treated as absent.
    const Variant kCases[] = {
        {"no active environment", drop("/activeEnvironmentId"), ""},
        {"active environment not a UUID", set("/activeEnvironmentId", R"("Prod")"), "activeEnvironmentId"},
        {"no build number", drop("/buildNumber"), "buildNumber"},
        {"a bad QA result fails the whole payload", set("/qaResults/0/failNotes", "null"), "qaResults[0].failNotes"},
        {"no WebSocket list", drop("/wsConnections"), "wsConnections"},
        // The shared form does not know the keychain dates.
        {"keychain entry with dates", set("/keychainEntries/0/createdAt", "3"), ""},
    };
    checkVariants<FullSyncPayload>(kSharedPayload, kCases);
}

TEST(FullSyncDialects, EachReaderFailsOnTheOtherDialect) {
    // The three common lists decode in either form, so the failure falls on the first member after
    // them. The probe text also lacks rewriteRules and qaResults at the top level, yet the error
    // must name environments, which makes the reading order part of what is tested.
    expectFailsAt<FullSyncPayload>(kProbePayload, "environments");
    expectFailsAt<ProbeFullSyncPayload>(kSharedPayload, "environmentState");
}

TEST(ProbeFullSync, AnEmptyPayloadWritesEveryRequiredKey) {
    auto text = json::encodeText(ProbeFullSyncPayload{});
    ASSERT_TRUE(text.ok());
    // Compares the whole text, so member order counts too. Empty lists and strings are written
    // out, because a reader rejects a payload without them. The optional activeEnvironmentId and
    // recordedFlows are left out altogether and not written as null.
    EXPECT_EQ(*text,
              R"({"httpRequests":[],"wsConnections":[],"logEntries":[],"environmentState":{"environments":[]},)"
              R"("rulesState":{"rewriteRules":[],"mockRules":[],"interceptRules":[]},)"
              R"("qaState":{"results":[],"buildNumber":""},"userDefaultsEntries":[],"keychainEntries":[],)"
              R"("currentScreen":"","deviceName":"","appName":"","appVersion":""})");
}

TEST(SharedFullSync, AnEmptyPayloadWritesEveryRequiredKey) {
    auto text = json::encodeText(FullSyncPayload{});
    ASSERT_TRUE(text.ok());
    // Here too the unset activeEnvironmentId gives no member at all, while each required list
    // appears even when empty.
    EXPECT_EQ(*text, R"({"httpRequests":[],"wsConnections":[],"logEntries":[],"environments":[],"rewriteRules":[],)"
                     R"("mockRules":[],"interceptRules":[],"qaResults":[],"buildNumber":"","userDefaultsEntries":[],)"
                     R"("keychainEntries":[]})");
}

TEST(ProbeFullSync, WritesKeychainEntriesWithTheirDates) {
    ProbeFullSyncPayload payload;
    // The fifth value is left unset and so must add no member to the output. The two dates are
    // seconds from the reference date and are written as 3.0 and 4.0, with the fraction kept to
    // mark them as floating point.
    payload.keychainEntries.push_back({"kc", "genp", "s", "a", std::nullopt, Date::fromReferenceSeconds(3),
                                       Date::fromReferenceSeconds(4), "l"});
    auto json = json::encode(payload);
    EXPECT_EQ(json::dumpCompact(json["keychainEntries"]),
              R"([{"id":"kc","itemClass":"genp","service":"s","account":"a","createdAt":3.0,"modifiedAt":4.0,"label":"l"}])");
    FullSyncPayload shared;
    // Gives the shared payload the same entries, dates included. The dates must disappear when it
    // is written, so the choice depends on the payload being encoded and not on whether the dates
    // are set.
    shared.keychainEntries = payload.keychainEntries;
    EXPECT_EQ(json::dumpCompact(json::encode(shared)["keychainEntries"]),
              R"([{"id":"kc","itemClass":"genp","service":"s","account":"a","label":"l"}])");
}

// One request with a NaN duration used to fail every later sync.
TEST(ProbeFullSync, ARequestWithANaNDurationStillSyncs) {
    ProbeFullSyncPayload payload;
    // The second request has an ordinary duration, which shows that the replacement touches the
    // bad number alone.
    payload.httpRequests.resize(2);
    payload.httpRequests[0].duration = std::nan("");
    payload.httpRequests[1].duration = 0.5;
    auto text = json::encodeText(payload);
    ASSERT_TRUE(text.ok());
    auto back = json::decodeText<ProbeFullSyncPayload>(*text);
    ASSERT_TRUE(back.ok());
    // JSON has no way to write NaN, so the encoder puts zero in its place. The receiver therefore
    // cannot tell such a request from one that really took no time.
    EXPECT_EQ(back->httpRequests[0].duration, 0.0);
    EXPECT_EQ(back->httpRequests[1].duration, 0.5);
}

TEST(FlowStep, WithOnlyActionAndScreenWritesThoseTwoKeys) {
    // The null label is read as unset, so writing the step again drops the member instead of
    // repeating the null.
    auto written = reencode<TessikFlowStep>(R"({"action":"swipe","screen":"List","label":null})");
    ASSERT_TRUE(written);
    EXPECT_EQ(json::dumpCompact(*written), R"({"action":"swipe","screen":"List"})");
}

TEST(FlowStepAction, RawValuesMatchExactly) {
    using Action = TessikFlowStep::Action;
    // An unset action marks a text that must not be recognised.
    struct Case {
        std::string_view text;
        std::optional<Action::Value> action;
    };
    // The accepted texts use underscores, as in "long_press". The camel-case spelling, capitals, a
    // leading space and the empty text all have to be refused, so no trimming or case folding may
    // take place.
    const Case kCases[] = {
        {"tap", Action::tap},      {"swipe", Action::swipe},     {"type_text", Action::typeText},
        {"long_press", Action::longPress}, {"typeText", std::nullopt}, {"longPress", std::nullopt},
        {"TAP", std::nullopt},     {" tap", std::nullopt},       {"", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.text));
        auto action = Action::fromRawValue(c.text);
        ASSERT_EQ(action.has_value(), c.action.has_value());
        // A refused text has no value to compare, and going on would dereference an empty
        // optional.
        if (!action) continue;
        EXPECT_EQ(action->value(), *c.action);
        EXPECT_EQ(action->rawValue(), c.text);
        // The hash must be that of the raw text, not of the enumerator's number. A change to how
        // actions are hashed has to keep this equality.
        EXPECT_EQ(std::hash<Action>{}(*action), std::hash<std::string_view>{}(c.text));
    }
}

}  // namespace
}  // namespace tessik::companion
