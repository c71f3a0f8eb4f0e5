#pragma once

// The tools against a real probe client connected to FakeProbe: the test sets the client's
// cached state, calls a tool by name through the handler, and reads the answer and the
// frames the call sent to the probe.

#include "FakeProbe.h"
#include "bridges/AndroidCapture.h"
#include "client/TessikClient.h"
#include "companion/models/FullSyncPayload.h"
#include "tools/TessikToolHandler.h"
#include "support/Fakes.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tessik::mcp::testing {

using namespace std::chrono_literals;
using tessik::testing::FakeProbe;
using tessik::testing::TemporaryDirectory;

// Short waits, so the time-out paths stay fast.
inline constexpr tools::ToolWaits kTestWaits{.request = 300ms,
                                             .screenshot = 300ms,
                                             .currentScreen = 300ms,
                                             .patternSearch = 100ms,
                                             .patternBudget = 1000ms};

// A fixed identifier whose text begins with `prefix` (hexadecimal digits, up to 8).
inline Uuid uuidStartingWith(std::string_view prefix) {
    std::string text = std::string(prefix) + std::string(8 - prefix.size(), '0') + "-0000-4000-8000-000000000000";
    return *Uuid::fromString(text);
}

inline companion::TransferableNetworkRequest request(std::string method, std::string url,
                                                     std::optional<std::int64_t> status = 200,
                                                     Date when = Date::now()) {
    companion::TransferableNetworkRequest r;
    r.id = Uuid::random();
    r.timestamp = when;
    r.url = std::move(url);
    r.host = "shop.test";
    r.path = "/";
    r.method = std::move(method);
    r.statusCode = status;
    r.duration = 0.25;
    return r;
}

inline companion::TransferableLogEntry logEntry(std::string level, std::string category, std::string message,
                                                Date when = Date::now()) {
    return {Uuid::random(), when, std::move(level), std::move(category), std::move(message), "App.swift", 42, std::nullopt};
}

inline Bytes bytes(std::string_view text) { return bytesFromString(text); }

// A golden answer from tests/data; the file ends with a line feed for editors, the answer not.
inline std::string goldenText(const std::string& name) {
    std::ifstream in(std::string(TESSIK_TOOLS_TEST_DATA) + "/" + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.ends_with('\n')) text.pop_back();
    return text;
}

// The probe's full-sync form of a cached state.
inline std::string syncPayload(const client::ReportedAppState& state) {
    companion::ProbeFullSyncPayload payload;
    payload.httpRequests = state.httpRequests;
    payload.wsConnections = state.wsConnections;
    payload.logEntries = state.logEntries;
    payload.environmentState = {state.environments, state.activeEnvironmentId};
    payload.rulesState = {state.rewriteRules, state.mockRules, state.interceptRules};
    payload.qaState = {state.qaResults, state.buildNumber};
    payload.userDefaultsEntries = state.userDefaultsEntries;
    payload.keychainEntries = state.keychainEntries;
    payload.currentScreen = state.currentScreen;
    json::Json json = json::encode(payload);
    json["recordedFlows"] = json::encode(state.recordedFlows);
    return json::dumpCompact(json);
}

// One tool call's answer and the frames it sent, the overlay pair included.
struct CallResult {
    std::string answer;
    std::vector<companion::RawCompanionMessage> frames;

    std::vector<std::string> types() const {
        std::vector<std::string> list;
        for (const auto& frame : frames) list.push_back(frame.type);
        return list;
    }
    // The payload of the only frame of `type`, parsed.
    json::Json payloadOf(std::string_view type) const {
        for (const auto& frame : frames)
            if (frame.type == type) return json::Json::parse(stringFromBytes(frame.payload));
        ADD_FAILURE() << "no " << type << " frame";
        return {};
    }
};

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        client_.connectDirectTCP("127.0.0.1", probe_.port(), 5s);
        ASSERT_TRUE(client_.isConnected());
    }

    // Replaces the client's cache as a full sync does.
    void setState(const client::ReportedAppState& state) { client_.handleFullSync(bytes(syncPayload(state))); }

    std::string call(const std::string& tool, const std::string& arguments = "{}") {
        return callWithFrames(tool, arguments).answer;
    }

    // While connected every call ends with the hide frame, so what came before it is all
    // the call sent.
    CallResult callWithFrames(const std::string& tool, const std::string& arguments = "{}") {
        std::size_t before = probe_.received().size();
        CallResult result{handler_.call(tool, Arguments(json::Json::parse(arguments)), bundleId_), {}};
        if (!client_.isConnected()) return result;
        EXPECT_TRUE(probe_.waitForReceived("command.hideOverlay", 5s, ++hides_).has_value());
        auto received = probe_.received();
        result.frames.assign(received.begin() + static_cast<std::ptrdiff_t>(before), received.end());
        return result;
    }

    // Frames besides the overlay pair.
    static std::vector<std::string> commandTypes(const CallResult& result) {
        std::vector<std::string> list;
        for (const auto& type : result.types())
            if (type != "command.showOverlay" && type != "command.hideOverlay") list.push_back(type);
        return list;
    }

    void disconnect() {
        client_.forceDisconnect();
        ASSERT_FALSE(client_.isConnected());
    }

    TemporaryDirectory home_{"tessik-tools"};
    bridges::testing::FakeRunner runner_;
    bridges::testing::FakeClock clock_;
    bridges::AndroidCapture android_{runner_, clock_, {.homeDirectory = home_.path()}};
    // Advertised, so that the client has the secret to greet it with.
    FakeProbe probe_{{.discoveryDirectory = home_.path()}};
    discovery::DirectoryRegistry registry_{home_.path(), [](std::string_view) {}};
    client::TessikClient client_{{.registry = &registry_, .log = [](std::string_view) {}}};
    TessikToolHandler handler_{client_, android_, nullptr, kTestWaits};
    std::optional<std::string> bundleId_;
    std::size_t hides_ = 0;
};

// One call and its expected answer, for tables of cases.
struct AnswerCase {
    const char* name;
    std::string tool;
    std::string arguments;
    std::string answer;
};

}  // namespace tessik::mcp::testing
