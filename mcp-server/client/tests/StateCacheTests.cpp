/*
 * Feeds messages straight into a TessikClient, without a probe or connection, and checks the state
 * it caches from them. A full sync replaces the whole cache, and events then change single lists:
 * requests, logs and WebSocket connections grow up to a cap, while environments, QA results and
 * rules are replaced. Replies can change the current screen. Known kinds enter through
 * handleMessage in an envelope, and kinds outside the protocol's set enter through
 * handleUnknownMessage as a name and raw bytes. Payloads that do not decode must leave the cache
 * as it was.
 */
#include "ClientTesting.h"

#include "companion/models/FullSyncPayload.h"
#include "testing/HostileJson.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessik::client {
namespace {

using namespace tessik::client::testing;
using namespace tessik::companion;
using enum CompanionMessageType;

// googletest builds a new fixture for each test, so the cache starts empty every time. Within one
// test the client is shared by all table rows, which is why several loops begin with a sync that
// sets a known state.
class StateCache : public ::testing::Test {
protected:
    void sync(const std::string& payload) { client_.handleMessage(envelope(syncFull, payload)); }

    // Must stay declared before client_: members are built in this order and destroyed in reverse,
    // so the sink exists when the client is constructed and outlives it.
    LogCapture log_;
    // Logging of each message is switched on here because some tests look for the "Received:"
    // lines.
    TessikClient client_{{.log = log_.sink(), .logEachMessage = true}};
};

// How many entries a list synced with `synced` holds after one more event.
struct CapCase {
    const char* name;
    // Length of the list right after the sync, before the extra event arrives.
    std::size_t synced;
    std::size_t expected;
};
// The rows fix the limit as 500 or the synced length, whichever is larger. 499 + 1 fits; 500 + 1
// drops one entry and stays at 500; 800 + 1 drops one and stays at 800, so a long sync is not
// trimmed down to 500.
const CapCase kCapCases[] = {
    {"499 grows to 500", 499, 500},
    {"500 stays 500", 500, 500},
    {"a longer sync keeps its length", 800, 800},
};

TEST_F(StateCache, EventsKeepRequestsAndLogsAtTheirCap) {
    for (const auto& c : kCapCases) {
        SCOPED_TRACE(c.name);
        // Each row starts with a sync, which replaces what the previous row left. The entries are
        // numbered from 0, so the front of the list later tells how many were dropped. Doubled
        // braces are fmt's escape for literal ones.
        sync(fmt::format(R"({{"httpRequests":{},"logEntries":{}}})",
                         jsonArray(c.synced, [](std::size_t i) { return networkRequest(fmt::format("https://a/{}", i)); }),
                         jsonArray(c.synced, [](std::size_t i) { return logEntry(fmt::format("line {}", i)); })));
        client_.handleMessage(envelope(eventHttpRequest, jsonText(networkRequest("https://a/new"))));
        client_.handleMessage(envelope(eventLog, jsonText(logEntry("new line"))));
        auto state = client_.state();
        // Stops the test on a wrong size, since front() and back() below need a list that is not
        // empty.
        ASSERT_EQ(state.httpRequests.size(), c.expected);
        ASSERT_EQ(state.logEntries.size(), c.expected);
        EXPECT_EQ(state.httpRequests.back().url, "https://a/new");
        EXPECT_EQ(state.logEntries.back().message, "new line");
        // Only an event that overflows the cap pushes out the oldest entry.
        bool dropped = c.synced + 1 > c.expected;
        EXPECT_EQ(state.httpRequests.front().url, dropped ? "https://a/1" : "https://a/0");
        EXPECT_EQ(state.logEntries.front().message, dropped ? "line 1" : "line 0");
    }
}

// The id alone decides between replacing and appending: all three connections share the same URL
// and name.
TEST_F(StateCache, WebSocketConnectionIsReplacedInPlaceOrAppended) {
    auto connection = [](Uuid id, std::string status) {
        return TransferableWSConnection{id, "wss://a", "a", Date::now(), std::move(status), {}, std::nullopt, std::nullopt};
    };
    Uuid first = Uuid::random();
    Uuid second = Uuid::random();
    client_.handleMessage(envelope(eventWsConnection, jsonText(connection(first, "open"))));
    client_.handleMessage(envelope(eventWsConnection, jsonText(connection(second, "open"))));
    // Same id as the first event with a new status. It must overwrite the entry at index 0, so the
    // list keeps two entries and their order.
    client_.handleMessage(envelope(eventWsConnection, jsonText(connection(first, "closed"))));
    auto list = client_.state().wsConnections;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, first);
    EXPECT_EQ(list[0].status, "closed");
    EXPECT_EQ(list[1].id, second);
}

TEST_F(StateCache, EnvironmentQaAndRuleEventsReplaceTheirLists) {
    Uuid staging = Uuid::random();
    std::string environments =
        fmt::format(R"([{{"id":"{}","name":"Staging","baseURLs":["https://s"],"notes":""}}])", staging.toString());
    std::string rule = fmt::format(
        R"({{"id":"{}","name":"r","matchPattern":{{"mode":"contains","pattern":"/x"}},"httpMethod":null,"isEnabled":true,"createdAt":1}})",
        Uuid::random().toString());
    // Gives the cache a QA result and a build number, so the QA event further down has something
    // to replace and something to leave alone.
    sync(fmt::format(R"({{"qaState":{{"results":[{{"id":"{}","title":"t","notes":"","priority":"p","endpoints":[],"status":"PASSED","failNotes":"","attachedRequestIds":[]}}],"buildNumber":"7"}}}})",
                     Uuid::random().toString()));

    client_.handleMessage(envelope(eventEnvironmentChanged,
                                   fmt::format(R"({{"environments":{},"activeEnvironmentId":"{}"}})", environments,
                                               staging.toString())));
    EXPECT_EQ(client_.state().activeEnvironmentId, staging);
    // Without an active id the active environment is cleared; without environments the event is dropped.
    client_.handleMessage(envelope(eventEnvironmentChanged, fmt::format(R"({{"environments":{}}})", environments)));
    client_.handleMessage(envelope(eventEnvironmentChanged, fmt::format(R"({{"activeEnvironmentId":"{}"}})", staging.toString())));
    // Read after both events. Had the second one been applied, the active id would be staging
    // again; had it replaced the list with nothing, the size would be 0.
    auto state = client_.state();
    EXPECT_EQ(state.environments.size(), 1u);
    EXPECT_EQ(state.activeEnvironmentId, std::nullopt);

    // The payload is a bare array of results. The event swaps only that list, so the build number
    // from the sync, "7", must survive.
    client_.handleMessage(envelope(eventQAStatusChanged, "[]"));
    EXPECT_TRUE(client_.state().qaResults.empty());
    EXPECT_EQ(client_.state().buildNumber, "7");

    client_.handleMessage(envelope(eventRulesChanged,
                                   fmt::format(R"({{"rewriteRules":[],"mockRules":[],"interceptRules":[{}]}})", rule)));
    ASSERT_EQ(client_.state().interceptRules.size(), 1u);
    EXPECT_EQ(client_.state().interceptRules[0].name, "r");
    // A rules state that lacks a list is no rules state: nothing changes.
    client_.handleMessage(envelope(eventRulesChanged, R"({"rewriteRules":[]})"));
    EXPECT_EQ(client_.state().interceptRules.size(), 1u);

    // The probe names the event "event.rulesChange", a kind outside the protocol module's set.
    client_.handleUnknownMessage("event.rulesChange", bytesFromString(R"({"rewriteRules":[],"mockRules":[],"interceptRules":[]})"));
    EXPECT_TRUE(client_.state().interceptRules.empty());
    // Fills the list again, so that the undecodable payload sent next would show if it cleared
    // anything.
    client_.handleUnknownMessage("event.rulesChange", bytesFromString(fmt::format(
        R"({{"rewriteRules":[],"mockRules":[],"interceptRules":[{}]}})", rule)));
    EXPECT_EQ(client_.state().interceptRules.size(), 1u);
    client_.handleUnknownMessage("event.rulesChange", bytesFromString("not json"));
    EXPECT_EQ(client_.state().interceptRules.size(), 1u);
}

// One valid request is cached first, so both a lost entry and a wrongly added one would change the
// count of 1.
TEST_F(StateCache, EventsThatDoNotDecodeChangeNothing) {
    client_.handleMessage(envelope(eventHttpRequest, jsonText(networkRequest("https://a/kept"))));
    // Three stages of failure: nothing at all, text that is not JSON, and valid JSON of the wrong
    // shape, which lacks request fields and is an object where the QA event takes an array.
    const std::string kPayloads[] = {"", "not json", R"({"url":"https://a"})"};
    for (const auto& payload : kPayloads) {
        SCOPED_TRACE(payload);
        client_.handleMessage(envelope(eventHttpRequest, payload));
        client_.handleMessage(envelope(eventQAStatusChanged, payload));
    }
    EXPECT_EQ(client_.state().httpRequests.size(), 1u);
    // The line is written although none of the QA payloads decode, so logging a message does not
    // depend on reading its content.
    EXPECT_TRUE(log_.contains("[tessik] Received: eventQAStatusChanged"));
}

// Absent and null fields of a full sync count as empty, unlike in the next test, where a field
// that is present but malformed refuses the whole sync.
TEST_F(StateCache, FullSyncReadsTheProbeFormLeniently) {
    struct Case {
        const char* name;
        std::string payload;
        std::size_t requests;
        std::size_t environments;
        std::string screen;
    };
    std::string request = jsonText(networkRequest("https://a/1"));
    std::string environment =
        fmt::format(R"({{"id":"{}","name":"Prod","baseURLs":[],"notes":""}})", Uuid::random().toString());
    // The probe nests its environments in environmentState. In the flat form the top-level
    // "environments" and "buildNumber" are ignored, which leaves 1 request, 0 environments and the
    // default screen name "Unknown".
    const Case kCases[] = {
        {"empty object", "{}", 0, 0, "Unknown"},
        {"nulls everywhere", R"({"httpRequests":null,"environmentState":null,"rulesState":null,"qaState":null,"currentScreen":null})",
         0, 0, "Unknown"},
        {"probe form", fmt::format(R"({{"httpRequests":[{}],"environmentState":{{"environments":[{}]}},"currentScreen":"Home","deviceName":"Sim","appName":"App","appVersion":"1"}})",
                                   request, environment),
         1, 1, "Home"},
        {"the flat form keeps only what the two forms share",
         fmt::format(R"({{"httpRequests":[{}],"environments":[{}],"rewriteRules":[],"qaResults":[],"buildNumber":"9"}})",
                     request, environment),
         1, 0, "Unknown"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Sets a screen and a build number that no row expects, so a value left over from an
        // earlier sync cannot pass for the result.
        sync(R"({"httpRequests":[],"environmentState":{"environments":[]},"currentScreen":"Before","qaState":{"buildNumber":"3"}})");
        sync(c.payload);
        auto state = client_.state();
        EXPECT_EQ(state.httpRequests.size(), c.requests);
        EXPECT_EQ(state.environments.size(), c.environments);
        EXPECT_EQ(state.currentScreen, c.screen);
        // The "3" from the first sync must be gone, which shows that a sync replaces the cache
        // instead of merging into it. It also shows that the flat form's "9" was not read.
        EXPECT_EQ(state.buildNumber, "");
        EXPECT_TRUE(client_.hasSynced());
    }
    EXPECT_TRUE(log_.contains("[tessik] Synced: 1 reqs, 0 logs, 1 envs, 0 QA, 0 UD"));
}

TEST_F(StateCache, FullSyncThatDoesNotDecodeChangesNothing) {
    // One bad value anywhere refuses the whole sync: an environmentState without its list, a wrong
    // type, a keychain entry lacking fields, or a recorded step whose "extra" holds a number where
    // the flow that decodes in a later test holds text.
    const std::string kPayloads[] = {
        R"({"environmentState":{}})",
        R"({"httpRequests":{}})",
        R"({"currentScreen":7})",
        R"({"keychainEntries":[{"id":"k"}]})",
        // Deep keychain entries once crashed the server after it connected.
        R"({"keychainEntries":[{"id":"k","itemClass":"c","service":"s","account":"a","x":)" +
            tessik::testing::nestedArrays(55000) + "}]}",
        R"({"recordedFlows":[{"id":"00000000-0000-0000-0000-000000000001","name":"f","recordedAt":1,"steps":[{"action":"tap","screen":"S","extra":{"n":1}}]}]})",
        "[]",
        "",
    };
    for (const auto& payload : kPayloads) {
        SCOPED_TRACE(payload);
        client_.handleMessage(envelope(eventHttpRequest, jsonText(networkRequest("https://a/kept"))));
        // The client is shared by all payloads, so the check after each one means something only
        // while none before it has synced.
        ASSERT_FALSE(client_.hasSynced());
        client_.handleFullSync(bytesFromString(payload));
        EXPECT_FALSE(client_.hasSynced());
        // Checks only that requests remain, not how many, since an event is sent in every pass.
        EXPECT_FALSE(client_.state().httpRequests.empty());
        EXPECT_TRUE(log_.containsStartingWith("[tessik] Sync decode error: "));
    }
}

// Date fields in the payload do not stop the entry from decoding, but createdAt is left unset
// instead of taking the 1 that was sent.
TEST_F(StateCache, KeychainEntriesDropTheProbesDates) {
    sync(R"({"keychainEntries":[{"id":"k1","itemClass":"generic","service":"s","account":"a","createdAt":1,"modifiedAt":2}]})");
    auto entries = client_.state().keychainEntries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].createdAt, std::nullopt);
}

// Decodes the record directly, without the client, to pin which deviations are accepted (unknown
// keys, a null description, free action text) and which are refused (missing steps, a date as
// text, a malformed id).
TEST_F(StateCache, RecordedFlowsAreReadAsTheClientsOwnRecord) {
    struct Case {
        const char* name;
        std::string flow;
        bool decodes;
    };
    const Case kCases[] = {
        {"unknown keys ignored, description null, any action text",
         R"({"id":"00000000-0000-0000-0000-0000000000AB","name":"f","description":null,"recordedAt":10.5,"device":{"name":"x"},
             "steps":[{"action":"pinch","screen":"S","startCoordinates":{"x":1,"y":2.5},"extra":{"k":"v"}}]})",
         true},
        {"no steps", R"({"id":"00000000-0000-0000-0000-0000000000AB","name":"f","recordedAt":1})", false},
        {"date as text", R"({"id":"00000000-0000-0000-0000-0000000000AB","name":"f","recordedAt":"2024-01-01","steps":[]})", false},
        {"short id", R"({"id":"ABCDEF","name":"f","recordedAt":1,"steps":[]})", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto flow = json::decodeText<RecordedFlowData>(c.flow);
        ASSERT_EQ(flow.ok(), c.decodes);
        // A failed decode has no value to look at, so the checks below are only for rows that
        // succeed.
        if (!c.decodes) continue;
        EXPECT_EQ(flow->description, std::nullopt);
        // The number in the JSON is taken as reference seconds directly, fraction included, with
        // no shift to another epoch.
        EXPECT_DOUBLE_EQ(flow->recordedAt.referenceSeconds(), 10.5);
        ASSERT_EQ(flow->steps.size(), 1u);
        EXPECT_EQ(flow->steps[0].action, "pinch");
        EXPECT_DOUBLE_EQ(flow->steps[0].startCoordinates->y, 2.5);
    }
}

// Covers kinds that must not touch the cache. eventClear is one of them: despite its name the
// client only logs it, and the synced screen stays "Home".
TEST_F(StateCache, OtherKindsOnlyLog) {
    sync(R"({"currentScreen":"Home"})");
    auto before = client_.state();
    client_.handleMessage(envelope(heartbeat, ""));
    client_.handleMessage(envelope(eventClear, ""));
    client_.handleUnknownMessage("event.somethingNew", bytesFromString("{}"));
    EXPECT_EQ(client_.state().currentScreen, "Home");
    EXPECT_EQ(client_.state().httpRequests.size(), before.httpRequests.size());
    EXPECT_TRUE(log_.contains("[tessik] Received: heartbeat"));
    EXPECT_TRUE(log_.contains("[tessik] Received: eventClear"));
    // Even with logEachMessage on, a kind the client does not know gets no "Received:" line,
    // unlike the known ones above.
    EXPECT_FALSE(log_.containsStartingWith("[tessik] Received: event.somethingNew"));
}

// Deviation: a line per message costs every tool call a write to standard error, so it is
// written only when asked for.
TEST(StateCacheLog, MessagesAreLoggedOnlyWhenAsked) {
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        LogCapture log;
        TessikClient client{{.log = log.sink(), .logEachMessage = asked}};
        client.handleMessage(envelope(heartbeat, ""));
        // Nobody asked for this reply, so the test covers responses as well as heartbeats.
        client.handleMessage(envelope(responseScreenText, R"({"screen":"Home","lines":[]})"));
        EXPECT_EQ(log.contains("[tessik] Received: heartbeat"), asked);
        EXPECT_EQ(log.contains("[tessik] Received: responseScreenText"), asked);
    }
}

// A reply that no request waits for (late, or never asked for) answers nobody, but the
// screen it names is the current one all the same.
TEST_F(StateCache, UnclaimedRepliesStillNameTheCurrentScreen) {
    struct Case {
        const char* name;
        // A function rather than a type and payload, because the rows use two different entry
        // points, and one also tags its envelope with an id.
        std::function<void(TessikClient&)> deliver;
        std::string screen;
    };
    auto known = [](CompanionMessageType type, std::string payload) {
        // Type and payload are captured by copy, since the returned function runs long after these
        // parameters are gone.
        return [type, payload](TessikClient& c) { c.handleMessage(envelope(type, payload)); };
    };
    auto raw = [](std::string type, std::string payload) {
        return [type, payload](TessikClient& c) { c.handleUnknownMessage(type, bytesFromString(payload)); };
    };
    const Case kCases[] = {
        {"screen text", known(responseScreenText, R"({"screen":"Text","lines":[]})"), "Text"},
        {"find element", known(responseFindElement, R"({"screen":"Find","query":"q","results":[]})"), "Find"},
        {"screenshot", known(responseScreenshot, R"({"screen":"Shot","base64PNG":""})"), "Shot"},
        {"screen HTML", known(responseScreenHTML, R"({"screen":"Page","html":"","elementCount":0})"), "Page"},
        {"performance", raw("response.perfSnapshot", R"({"fps":1,"memoryMB":1,"avgFPS":1,"peakMemoryMB":1,"screen":"Perf"})"),
         "Perf"},
        {"accessibility audit", raw("response.accessibilityAudit", R"({"screen":"Audit","issues":[],"issueCount":0})"),
         "Audit"},
        {"tagged with an id nobody waits for",
         [](TessikClient& c) {
             // The third argument tags the reply with a request id. No request holds that id, and
             // the screen must be taken from the reply all the same.
             c.handleMessage(envelope(responseScreenText, R"({"screen":"Tagged","lines":[]})", Uuid::random()));
         },
         "Tagged"},
        // These name no current screen, or do not decode.
        {"snapshot", known(responseSnapshot, R"({"screen":"Snap","elements":[]})"), "Home"},
        {"screen text that does not decode", known(responseScreenText, R"({"screen":"Broken"})"), "Home"},
        {"input", raw("response.typeText", R"({"success":true,"message":"ok"})"), "Home"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Puts the screen back to "Home" before each row, so a name left by the row before cannot
        // satisfy this one, and rows expecting "Home" prove that nothing was changed.
        sync(R"({"currentScreen":"Home"})");
        c.deliver(client_);
        EXPECT_EQ(client_.currentScreen(), c.screen);
    }
}

// Runs the cap rows of requests and logs on connections, where an event may also replace an entry
// and must then not count as growth.
TEST_F(StateCache, WebSocketConnectionsAreCappedLikeRequestsAndLogs) {
    auto connection = [](Uuid id) {
        return TransferableWSConnection{id, "wss://a", "a", Date::now(), "open", {}, std::nullopt, std::nullopt};
    };
    for (const auto& c : kCapCases) {
        SCOPED_TRACE(c.name);
        // The ids are kept outside the payload so that the test can resend a cached one and
        // recognise which entry is at the front.
        std::vector<Uuid> ids(c.synced);
        for (auto& id : ids) id = Uuid::random();
        sync(fmt::format(R"({{"wsConnections":{}}})", jsonArray(c.synced, [&](std::size_t i) { return connection(ids[i]); })));
        Uuid fresh = Uuid::random();
        client_.handleMessage(envelope(eventWsConnection, jsonText(connection(fresh))));
        // Replacing a cached connection adds nothing.
        client_.handleMessage(envelope(eventWsConnection, jsonText(connection(ids.back()))));
        auto list = client_.state().wsConnections;
        ASSERT_EQ(list.size(), c.expected);
        EXPECT_EQ(list.back().id, fresh);
        // With 500 synced, the fresh connection pushes out ids[0], so ids[1] leads. Resending
        // ids[499] then overwrites it in place; if it were appended instead, ids[2] would lead and
        // fresh would no longer be last.
        EXPECT_EQ(list.front().id, c.synced + 1 > c.expected ? ids[1] : ids[0]);
    }
}

// Sends a time through JSON and the cache and compares it with the clock again, which would fail
// if encoding and decoding disagreed on unit or epoch.
TEST_F(StateCache, RecentRequestsCompareWithTheClock) {
    auto tenSecondsAgo = Date::fromReferenceSeconds(Date::now().referenceSeconds() - 10);
    client_.handleMessage(envelope(eventHttpRequest, jsonText(networkRequest("https://a/old", tenSecondsAgo))));
    auto stamp = client_.state().httpRequests.at(0).timestamp;
    auto now = Date::now().referenceSeconds();
    // The stamp lies 10 seconds before the start, so the lower bound leaves room for a run up to
    // 20 seconds slow, while the upper bound rules out a stamp replaced by the time of arrival.
    EXPECT_GT(stamp.referenceSeconds(), now - 30);
    EXPECT_LT(stamp.referenceSeconds(), now - 5);
}

}  // namespace
}  // namespace tessik::client
