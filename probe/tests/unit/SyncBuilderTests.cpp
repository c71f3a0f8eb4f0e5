/*
 * Builds full sync payloads and messages from a fake app environment and a probe state, then
 * checks what a peer would read after decoding them. The first tests follow data from bundle info,
 * user defaults, stored requests, checklist, flows and rules into the payload. The next ones
 * shrink a payload to a byte budget: request bodies go first, starting with the oldest, and whole
 * records go only when that is not enough. The last test writes a full sync frame in pieces and
 * compares it with the same message encoded in one go.
 */
#include "server/ProbeSyncBuilder.h"

#include "server/FullSyncFrame.h"

#include "network/ProbeRules.h"

#include "FakeEnvironment.h"
#include "companion/CompanionMessage.h"
#include "companion/Frame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessik::probe {
namespace {

using companion::CompanionMessage;
using companion::KindSet;
using companion::ProbeFullSyncPayload;
using companion::TransferableNetworkRequest;
using testing::FakeEnvironment;

// Each part falls back by itself. The name goes from display name to bundle name to "Unknown", and
// the version is composed as "short (build)" with "?" for whichever half is missing. With only
// build 7 set, that gives "? (7)" while the build number stays "7".
TEST(AppIdentity, FallsBackEntryByEntry) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> info;
        AppIdentity expected;
    } const kCases[] = {
        {"everything",
         {{"CFBundleDisplayName", "Shop"}, {"CFBundleName", "ShopApp"}, {"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "345"}},
         {"Shop", "2.1 (345)", "345"}},
        {"name without display name", {{"CFBundleName", "ShopApp"}, {"CFBundleShortVersionString", "2.1"}}, {"ShopApp", "2.1 (?)", "?"}},
        {"nothing", {}, {"Unknown", "? (?)", "?"}},
        {"build only", {{"CFBundleVersion", "7"}}, {"Unknown", "? (7)", "7"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeEnvironment environment;
        environment.info = c.info;
        auto identity = AppIdentity::from(environment);
        EXPECT_EQ(identity.appName, c.expected.appName);
        EXPECT_EQ(identity.appVersion, c.expected.appVersion);
        EXPECT_EQ(identity.buildNumber, c.expected.buildNumber);
    }
}

TEST(ProbeSyncBuilder, FillsThePayloadFromTheStoreAndTheApp) {
    FakeEnvironment environment;
    environment.info = {{"CFBundleName", "Sample"}, {"CFBundleShortVersionString", "1.0"}, {"CFBundleVersion", "12"}};
    // Two defaults go in and one entry is expected out: NSLanguages has to be filtered, leaving
    // "onboarded".
    environment.defaults = {{"onboarded", {true}}, {"NSLanguages", {std::string("en")}}};
    // The state reads the defaults through this callback, which holds the environment by
    // reference, so the environment is declared first and outlives it.
    ProbeState state([&] { return environment.userDefaults(); });
    TransferableNetworkRequest request;
    request.url = "https://example.com";
    state.addRequest(request);
    state.setScreen("Home");

    auto payload = ProbeSyncBuilder(state, environment).buildFullSync();
    EXPECT_EQ(payload.httpRequests.size(), 1u);
    EXPECT_EQ(payload.currentScreen, "Home");
    EXPECT_EQ(payload.deviceName, "iPhone 15");
    EXPECT_EQ(payload.appName, "Sample");
    EXPECT_EQ(payload.appVersion, "1.0 (12)");
    EXPECT_EQ(payload.qaState.buildNumber, "12");
    ASSERT_EQ(payload.userDefaultsEntries.size(), 1u);
    EXPECT_EQ(payload.userDefaultsEntries[0].key, "onboarded");

    // The raw text is searched because the rule concerns the keys themselves: an optional that was
    // never set must be left out of the JSON, not written as null.
    auto message = ProbeSyncBuilder(state, environment).buildMessage(companion::kMaxFrameBodySize);
    ASSERT_TRUE(message.ok());
    auto text = std::string(message->payload.begin(), message->payload.end());
    EXPECT_EQ(text.find("recordedFlows"), std::string::npos);
    EXPECT_EQ(text.find("activeEnvironmentId"), std::string::npos);
}

TEST(ProbeSyncBuilder, ReportsTheChecklistAndTheFlowsTheAppRegistered) {
    FakeEnvironment environment;
    environment.info = {{"CFBundleVersion", "27"}};
    companion::TransferableQAResult item;
    item.id = Uuid::random();
    item.title = "Sign in";
    item.endpoints = {"/api/login"};
    environment.checklist = {item};
    companion::TessikFlow flow;
    flow.id = Uuid::random();
    flow.name = "Sign in";
    flow.steps = {companion::TessikFlowStep{}};
    environment.flows = {flow};
    ProbeState state;

    auto message = ProbeSyncBuilder(state, environment).buildMessage(companion::kMaxFrameBodySize);
    ASSERT_TRUE(message.ok());
    // Decoding the encoded message proves that checklist and flows survive the trip, which looking
    // at the builder's payload alone would not show.
    auto payload = message->decodePayload<ProbeFullSyncPayload>();
    ASSERT_TRUE(payload.ok()) << payload.error().message;
    ASSERT_EQ(payload->qaState.results.size(), 1u);
    EXPECT_EQ(payload->qaState.results[0].id, item.id);
    EXPECT_EQ(payload->qaState.results[0].endpoints, item.endpoints);
    EXPECT_EQ(payload->qaState.buildNumber, "27");
    ASSERT_TRUE(payload->recordedFlows);
    ASSERT_EQ(payload->recordedFlows->size(), 1u);
    EXPECT_EQ((*payload->recordedFlows)[0].id, flow.id);
    EXPECT_EQ((*payload->recordedFlows)[0].steps.size(), 1u);
}

TEST(ProbeSyncBuilder, ReportsTheLiveRules) {
    FakeEnvironment environment;
    ProbeState state;
    ProbeMockRules mocks;
    ProbeInterceptRules intercepts;
    // The builder gets a function, not a copy of the rules, and the function refers to both rule
    // stores. That is why the same builder reports no rules at first and the new ones after they
    // are added below.
    ProbeSyncBuilder builder(state, environment, {}, [&] { return rulesState(mocks, intercepts); });
    EXPECT_TRUE(builder.buildFullSync().rulesState.mockRules.empty());

    auto id = Uuid::random();
    mocks.addRule(MockRule{id, "m", "/a", "prefix", "GET", 404, "", {}, Date::now()});
    intercepts.addRule(InterceptRule{Uuid::random(), "i", "/b", "contains", std::nullopt, Date::now()});
    auto rules = builder.buildFullSync().rulesState;
    ASSERT_EQ(rules.mockRules.size(), 1u);
    EXPECT_EQ(rules.mockRules[0].id, id);
    EXPECT_EQ(rules.mockRules[0].mockStatusCode, 404);
    EXPECT_EQ(rules.interceptRules.size(), 1u);
    EXPECT_TRUE(rules.rewriteRules.empty());
}

// The fill byte follows n and wraps at 256: for n = 499 the request body is filled with 243 and
// the response body with 244. A size of zero still sets both bodies, as present but empty.
TransferableNetworkRequest requestWithBodies(int n, std::size_t bodySize) {
    TransferableNetworkRequest request;
    request.id = Uuid::random();
    request.url = "https://example.com/" + std::to_string(n);
    request.requestBody = Bytes(bodySize, static_cast<std::uint8_t>(n));
    request.responseBody = Bytes(bodySize, static_cast<std::uint8_t>(n + 1));
    return request;
}

// Measures the encoded envelope, which is what the budget limits, rather than the payload inside
// it. The message must be encodable, since the result is dereferenced directly.
std::size_t envelopeSize(const CompanionMessage& message) { return message.encode(KindSet::Probe)->size(); }

TEST(FitFullSync, DropsBodiesOfTheOldestRequestsFirst) {
    ProbeFullSyncPayload payload;
    for (int n = 0; n < 10; ++n) payload.httpRequests.push_back(requestWithBodies(n, 3000));
    auto whole = fitFullSync(payload, companion::kMaxFrameBodySize);
    ASSERT_TRUE(whole.ok());
    // Taking the budget from the measured size keeps the test independent of encoding overhead.
    // Ten requests with two bodies of 3000 bytes hold 60,000 bytes before encoding, so being
    // 20,000 short costs some bodies but not all of them.
    auto budget = envelopeSize(*whole) - 20'000;

    auto fitted = fitFullSync(payload, budget);
    ASSERT_TRUE(fitted.ok());
    EXPECT_LE(envelopeSize(*fitted), budget);
    auto decoded = fitted->template decodePayload<ProbeFullSyncPayload>();
    ASSERT_TRUE(decoded.ok());
    // Trimming bodies must not remove the requests that carried them.
    ASSERT_EQ(decoded->httpRequests.size(), 10u);
    // Bodies go from the oldest end; the newest keep theirs.
    EXPECT_FALSE(decoded->httpRequests.front().responseBody.has_value());
    EXPECT_TRUE(decoded->httpRequests.back().responseBody.has_value());
    // Walks from oldest to newest: once a body has been seen, a later request without one means
    // that bodies were dropped in the wrong order.
    bool seenBody = false;
    for (const auto& request : decoded->httpRequests) {
        if (request.responseBody) seenBody = true;
        else EXPECT_FALSE(seenBody) << "a body was dropped from a newer request than one that kept it";
    }
}

// A request whose duration is NaN used to make every later sync fail to encode.
TEST(FitFullSync, ARequestWithANaNDurationStillSyncs) {
    ProbeFullSyncPayload payload;
    payload.httpRequests.push_back(requestWithBodies(0, 10));
    payload.httpRequests.back().duration = std::nan("");
    auto fitted = fitFullSync(payload, companion::kMaxFrameBodySize);
    ASSERT_TRUE(fitted.ok()) << fitted.error().message;
    auto decoded = fitted->template decodePayload<ProbeFullSyncPayload>();
    ASSERT_TRUE(decoded.ok());
    // JSON has no number for NaN, so the duration arrives as zero and the request itself is kept.
    EXPECT_EQ(decoded->httpRequests.at(0).duration, 0.0);
}

TEST(FitFullSync, DropsOldestRecordsWhenBodiesAreNotEnough) {
    ProbeFullSyncPayload payload;
    // These requests have no bodies to give up. Their URLs alone take over 520 characters each,
    // more than 26,000 for the fifty, so a budget of 20,000 can only be met by removing whole
    // requests.
    for (int n = 0; n < 50; ++n) {
        TransferableNetworkRequest request;
        request.url = "https://example.com/" + std::string(500, 'p') + std::to_string(n);
        payload.httpRequests.push_back(request);
    }
    auto fitted = fitFullSync(payload, 20'000);
    ASSERT_TRUE(fitted.ok());
    EXPECT_LE(envelopeSize(*fitted), 20'000u);
    auto decoded = fitted->template decodePayload<ProbeFullSyncPayload>();
    ASSERT_TRUE(decoded.ok());
    ASSERT_FALSE(decoded->httpRequests.empty());
    EXPECT_LT(decoded->httpRequests.size(), 50u);
    EXPECT_EQ(decoded->httpRequests.back().url, payload.httpRequests.back().url);

    // Ten bytes cannot hold even an empty payload's envelope, so fitting has to report failure
    // instead of returning a message over budget.
    EXPECT_FALSE(fitFullSync(ProbeFullSyncPayload{}, 10).ok());
}

TEST(FitFullSync, AFullStoreOfLargeBodiesFitsItsBudget) {
    // The same proportions as 500 requests of 60 kB bodies against the 50 MB frame.
    ProbeFullSyncPayload payload;
    // The bodies come to 500 x 2 x 600 = 600,000 bytes before encoding, already over the 500,000
    // budget. Dropping bodies is enough here, so the 500 requests themselves must remain.
    for (int n = 0; n < 500; ++n) payload.httpRequests.push_back(requestWithBodies(n, 600));
    auto fitted = fitFullSync(payload, 500'000);
    ASSERT_TRUE(fitted.ok());
    EXPECT_LE(envelopeSize(*fitted), 500'000u);
    EXPECT_EQ(fitted->template decodePayload<ProbeFullSyncPayload>()->httpRequests.size(), 500u);
}

// Peers read the full sync as one frame: written piece by piece, it must be the very bytes
// of the frame of the whole envelope, whatever the pieces' sizes and wherever Base64's
// groups of three bytes fall across records.
TEST(FullSyncFrame, WritesTheBytesOfTheWholeEnvelopesFrameInPieces) {
    auto request = [](int n, std::size_t bodySize, std::uint8_t fill) {
        auto made = std::make_shared<TransferableNetworkRequest>(requestWithBodies(n, bodySize));
        made->requestBody = Bytes(bodySize, fill);  // 0xFF makes solidi in Base64
        // Adds what JSON text has to treat with care: a letter of two bytes in UTF-8, quotes and
        // slashes.
        made->url += "/caf\u00e9?q=\"x\"&p=/a/b";
        made->requestHeaders = {{"Accept", "*/*"}};
        return std::shared_ptr<const TransferableNetworkRequest>(std::move(made));
    };
    const FullSyncSnapshot nothing;
    FullSyncSnapshot mixed;
    // Body sizes 0 to 6 cover each remainder modulo three, so Base64 ends with no, one or two
    // padding signs. Three 0xFF bytes become "////" and three 0x3F bytes "Pz8/", which puts
    // slashes in different places.
    for (int n = 0; n < 7; ++n) mixed.httpRequests.push_back(request(n, static_cast<std::size_t>(n), n % 2 ? 0xFF : 0x3F));
    mixed.httpRequests.push_back(request(7, 0, 0));
    mixed.rest.logEntries.push_back({Uuid::random(), Date::now(), "info", "Net", "GET /a \u2192 200", "", 0, "Home"});
    mixed.rest.currentScreen = "Home";
    mixed.rest.rulesState.mockRules.push_back(transferable(MockRule{Uuid::random(), "m", "/a", "contains", "GET", 200, "{}", {}, Date::now()}));
    // A list that is present but empty is a different case from the unset optional in the other
    // snapshots.
    mixed.rest.recordedFlows = std::vector<companion::TessikFlow>{};

    FullSyncSnapshot large;
    // Growing each body by one byte shifts where the next record starts within a Base64 group. The
    // bodies hold about 241,000 bytes raw and a third more in Base64, so the 250,000 budget below
    // forces trimming.
    for (int n = 0; n < 40; ++n) large.httpRequests.push_back(request(n, 3000 + static_cast<std::size_t>(n), 0xFB));
    // Thirty messages of 400 letters are 12,000 bytes before any other field, so the smallest
    // budget below cannot keep them all.
    for (int n = 0; n < 30; ++n)
        large.rest.logEntries.push_back({Uuid::random(), Date::now(), "info", "Net", std::string(400, 'l'), "", 0, "Home"});

    struct Case {
        const char* name;
        const FullSyncSnapshot& snapshot;
        std::uint64_t budget;
    } const kCases[] = {
        {"nothing stored", nothing, companion::kMaxFrameBodySize},
        {"mixed records", mixed, companion::kMaxFrameBodySize},
        {"bodies trimmed", large, 250'000},
        {"requests and log lines trimmed", large, 12'000},
    };
    // One fixed time serves the frame, the reference envelope and the rebuilt frames; separate
    // calls to the current time would make their bytes differ.
    const Date stamp = Date::fromReferenceSeconds(787'507'200.123456);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto frame = FullSyncFrame::make(c.snapshot, c.budget, stamp);
        ASSERT_TRUE(frame.ok()) << frame.error().message;
        // The reference takes the long way round: the payload the frame settled on after trimming
        // is encoded to JSON, wrapped in an envelope and then framed whole.
        auto payload = json::encodeText(frame->payload());
        ASSERT_TRUE(payload.ok());
        auto envelope = CompanionMessage{companion::CompanionMessageType::syncFull, bytesFromString(*payload), stamp, std::nullopt}
                            .encode(KindSet::Probe);
        ASSERT_TRUE(envelope.ok());
        auto whole = companion::encodeFrame(*envelope);
        ASSERT_TRUE(whole.ok());
        EXPECT_LE(frame->envelopeSize(), c.budget);
        EXPECT_EQ(frame->envelopeSize(), envelope->size());
        // The sizes run from single bytes, through five, which lines up with neither three-byte
        // nor four-character groups, to one larger than the whole frame.
        for (std::size_t pieceSize : {std::size_t{1}, std::size_t{5}, std::size_t{4096}, std::size_t{1} << 30}) {
            // Writing moves through a frame, so each piece size starts with a new one built from
            // the same input.
            auto again = FullSyncFrame::make(c.snapshot, c.budget, stamp);
            std::string written;
            std::string piece;
            // The bound turns a writer that never finishes into a failed comparison instead of a
            // hanging test.
            for (int guard = 0; guard < 1'000'000; ++guard) {
                piece.clear();
                if (!again->writeNext(piece, pieceSize)) break;
                written += piece;
            }
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing both frames, which can
            // run to hundreds of kilobytes.
            EXPECT_TRUE(written == *whole) << "pieces of at least " << pieceSize << " bytes";
        }
    }
}

}  // namespace
}  // namespace tessik::probe
