/*
 * Runs the service through the real curl client against a fake backend, so the tests see the
 * requests as they arrive as well as the decoded answers. Most tests set an answer for a
 * procedure, call the service and compare the result with a literal. Others look at the recorded
 * requests, or at their absence when a call must be refused before sending. Version comparison
 * needs no server and is tested from a table.
 */
#include "core/backend/Analytics.h"
#include "core/backend/ServerService.h"

#include "core/platform/DefaultsStore.h"
#include "core/settings/ServiceSettings.h"

#include "varnel/testing/FakeBackend.h"

#include <gtest/gtest.h>

#include <set>

namespace varnel {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using tessik::json::Json;
using PreCheck = ServerService::PreCheckResponse;

// The length of the key the backend issues to anonymous callers.
const std::string kKey(208, 'k');
constexpr char kDevice[] = "11111111-2222-4333-8444-555555555555";

class ServerServiceTest : public ::testing::Test {
protected:
    // Each call builds a new service on the fixture's shared client; only the timeout varies.
    ServerService service(std::chrono::milliseconds timeout = 10s) {
        return ServerService({backend.baseURL(), kKey, "2.3.4", timeout}, http, kDevice);
    }

    FakeBackend backend;
    CurlHttpClient http;
};

TEST_F(ServerServiceTest, RequestsCarryTheThreeHeadersAndTheListedMembers) {
    auto client = service();
    client.preCheck();
    client.submitFeedback("bug", "  It crashed\nagain  ");
    auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 2u);

    // Headers of the HTTP transport itself are left out, so an unexpected extra header from the
    // service would still show up.
    const std::set<std::string> transport = {"Host", "Accept", "Content-Length"};
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        std::vector<std::pair<std::string, std::string>> ours;
        for (const auto& header : request.headers)
            if (!transport.count(header.first)) ours.push_back(header);
        EXPECT_EQ(ours, (std::vector<std::pair<std::string, std::string>>{
                            {"Authorization", "Bearer " + kKey}, {"apikey", kKey}, {"Content-Type", "application/json"}}));
        // "Bearer " has 7 characters and the key 208, so 215 shows that the long header arrived
        // whole.
        EXPECT_EQ(ours[0].second.size(), 215u);
        // In compact JSON the first blank can only be inside a value. For the feedback that is the
        // start of "  It"; the pre-check body has neither, so both searches give npos and are
        // equal.
        EXPECT_EQ(request.body.find_first_of(" \n"), request.body.find("  It")) << "compact: " << request.body;
    }
    EXPECT_EQ(requests[0].target, "/rest/v1/rpc/pre_check");
    EXPECT_EQ(Json::parse(requests[0].body), (Json{{"p_device_id", kDevice}}));
    EXPECT_EQ(requests[1].target, "/rest/v1/rpc/submit_feedback");
    // The message keeps its outer spaces and its line break: nothing trims it on the way.
    EXPECT_EQ(Json::parse(requests[1].body), (Json{{"p_device_id", kDevice},
                                                   {"p_type", "bug"},
                                                   {"p_message", "  It crashed\nagain  "},
                                                   {"p_app_version", "2.3.4"}}));
}

TEST_F(ServerServiceTest, PreCheckDecoding) {
    struct Case {
        const char* name;
        FakeBackend::Answer answer;
        std::optional<PreCheck> expected;
    };
    // A member of the wrong type costs only that member, which takes its default, while "data" of
    // the wrong type costs the whole answer. In the last case "data" is good, but 600 nested
    // arrays beside it make the parse fail.
    const Case cases[] = {
        {"empty data: defaults", {200, R"({"data": {}})"}, PreCheck{}},
        {"a number is not text", {200, R"({"data": {"min_version": 2}})"}, PreCheck{}},
        {"null members", {200, R"({"data": {"latest_version": null, "update_message": null}})"}, PreCheck{}},
        {"every member, extras ignored",
         {200, R"({"data": {"min_version": "1.1", "latest_version": "2.0", "update_message": "Please update.", "x": 1}})"},
         PreCheck{"1.1", "2.0", "Please update."}},
        {"no data", {200, R"({"other": {}})"}, std::nullopt},
        {"data is an array", {200, R"({"data": []})"}, std::nullopt},
        {"data is text", {200, R"({"data": "1.0"})"}, std::nullopt},
        {"not JSON", {200, "<html>"}, std::nullopt},
        {"a top-level array", {200, R"([{"data": {}}])"}, std::nullopt},
        {"server error whatever the body", {500, R"({"data": {}})"}, std::nullopt},
        {"nested past the depth limit", {200, R"({"data": {}, "x": )" + std::string(600, '[') + std::string(600, ']') + "}"},
         std::nullopt},
    };
    auto client = service();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the call, so the one client meets a different answer in each round.
        backend.answer("pre_check", c.answer);
        EXPECT_EQ(client.preCheck(), c.expected);
    }
}

TEST_F(ServerServiceTest, FeedbackIsConfirmedOnlyByOkTrue) {
    struct Case {
        FakeBackend::Answer answer;
        bool expected;
    };
    // 201 is as good as 200, but the status comes first: a 500 with "ok" true is not confirmed. A
    // bare true is no object and has no "ok" to read.
    const Case cases[] = {
        {{200, R"({"ok": true})"}, true},   {{201, R"({"ok": true})"}, true},  {{200, R"({"ok": false})"}, false},
        {{201, R"({"ok": false})"}, false}, {{200, R"({"ok": "true"})"}, false}, {{200, "{}"}, false},
        {{200, ""}, false},                 {{200, "true"}, false},            {{500, R"({"ok": true})"}, false},
    };
    auto client = service();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.body + " " + std::to_string(c.answer.status));
        backend.answer("submit_feedback", c.answer);
        EXPECT_EQ(client.submitFeedback("idea", "More devices"), c.expected);
    }
}

TEST_F(ServerServiceTest, ASilentServerPastTheTimeOutIsNoAnswer) {
    // The answer is held back 1500 ms, well past the client's 300 ms.
    backend.answer("pre_check", {200, R"({"data": {}})", 1500ms});
    auto client = service(300ms);
    EXPECT_EQ(client.checkVersion("1.0.0"), std::nullopt);
    // The request did arrive, and just once: a timeout is not followed by another try.
    EXPECT_EQ(backend.requests().size(), 1u);
}

TEST_F(ServerServiceTest, VersionCheckComparesTheRunningVersion) {
    backend.answer("pre_check", {200, R"({"data": {"min_version": "1.2", "latest_version": "1.10", "update_message": "New!"}})"});
    auto client = service();
    // 1.1.9 is below 1.2 and below 1.10, so both flags are set.
    EXPECT_EQ(client.checkVersion("1.1.9"), (ServerService::VersionCheck{"1.10", "1.2", "New!", true, true}));
    // 9 is above 2 but below 10, so an update is recommended and not forced. Compared as text,
    // "1.9" would come after "1.10".
    EXPECT_EQ(client.checkVersion("1.9"), (ServerService::VersionCheck{"1.10", "1.2", "New!", false, true}));
    EXPECT_EQ(client.checkVersion("1.10.0"), (ServerService::VersionCheck{"1.10", "1.2", "New!", false, false}));
    backend.answer("pre_check", {200, R"({"data": {}})"});
    // Empty data leaves the defaults: 0.9 is above 0.0.0 but below 1.0.0.
    EXPECT_EQ(client.checkVersion("0.9"), (ServerService::VersionCheck{"1.0.0", "0.0.0", "", false, true}));
}

TEST_F(ServerServiceTest, NoRequestWithoutABackendOrWithABadName) {
    // Nothing has been set in this store, so the settings give an empty base address.
    MemoryDefaultsStore defaults;
    ServiceSettings settings(defaults);
    auto config = BackendConfig::from(settings);
    EXPECT_EQ(config.baseURL, "");
    EXPECT_EQ(config.appVersion, ServerService::buildVersion());
    // Mended: usage signals reported "1.0" whatever the build.
    EXPECT_EQ(Analytics::defaultConfig("app").appVersion, ServerService::buildVersion());
    ServerService none(config, http, kDevice);
    EXPECT_EQ(none.checkVersion("1.0"), std::nullopt);
    EXPECT_FALSE(none.submitFeedback("bug", "x"));

    auto client = service();
    // A capital, a dash, a path step, a query and no name at all. This client has a working
    // backend, so only the name can stop the call.
    for (const char* name : {"Pre_Check", "pre-check", "../pre_check", "pre_check?x=1", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(client.rpc(name, Json::object()), std::nullopt);
    }
    // Another scheme, no host, a space in the host, and no scheme.
    for (const char* base : {"ftp://127.0.0.1", "http://", "http://host name", "127.0.0.1:1"}) {
        SCOPED_TRACE(base);
        ServerService odd({base, kKey, "1.0.0", 1s}, http, kDevice);
        EXPECT_EQ(odd.rpc("pre_check", Json::object()), std::nullopt);
    }
    // Checked last, so it covers the refused names above: a call that got through would have been
    // recorded.
    EXPECT_TRUE(backend.requests().empty());
}

TEST(ServerServiceVersionsTest, CompareVersions) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Pieces that are not whole numbers vanish. "2.0.0-beta" reads as 2, 0 and equals "2.0";
    // "beta2.1" reads as 1 and is below 1.5; "1. 2" reads as 1 and is below 1.2. The minus in
    // "+1.-2" counts, so -2 is below the missing 0. The 20-digit number overflows, leaving no
    // numbers, and 0 is below 1.
    const Case cases[] = {
        {"1.2", "1.10", true},        {"1.10", "1.2", false},      {"1.0", "1.0.0", false},   {"1.0.0", "1.0", false},
        {"2.0.0", "2.0.0", false},    {"1.9.9", "2.0", true},      {"", "0.0.1", true},       {"", "", false},
        {"1..2", "1.2", false},       {"1.2", "1..2", false},      {"1..2", "1.3", true},     {"2.0.0-beta", "2.0.1", true},
        {"2.0.0-beta", "2.0", false}, {"beta2.1", "1.5", true},    {"beta2.1", "1", false},   {".1.", "1", false},
        {"+1.-2", "1", true},         {"1.+-2", "1", false},       {"1. 2", "1.2", true},     {"99999999999999999999", "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(ServerService::compareVersions(c.a, c.b), c.less);
    }
}

}  // namespace
}  // namespace varnel
