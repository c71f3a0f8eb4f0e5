#pragma once

// The app's recorded flows and QA checklist, fetched from a TessikMCP of our own started
// over standard input and output: the request goes in, and the answers to the two tool
// calls are read line by line. Once both are in, the child is ended (it also ends by itself
// once its input is read); at the time limit what arrived is kept and the child is ended too.
// Blocking; runs off the main thread.

#include "core/library/TessikTexts.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace varnel {

// initialize, notifications/initialized, then tessik_get_recorded_flows as id 2 and
// tessik_get_qa_checklist as id 3: four lines, 435 bytes.
inline constexpr std::string_view kTessikDataRequest =
    "{\"jsonrpc\":\"2.0\",\"method\":\"initialize\",\"id\":1,\"params\":{\"protocolVersion\":\"2024-11-05\","
    "\"capabilities\":{},\"clientInfo\":{\"name\":\"varnel\",\"version\":\"1.0\"}}}\n"
    "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\",\"params\":{}}\n"
    "{\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"id\":2,\"params\":{\"name\":\"tessik_get_recorded_flows\","
    "\"arguments\":{}}}\n"
    "{\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"id\":3,\"params\":{\"name\":\"tessik_get_qa_checklist\","
    "\"arguments\":{}}}\n";

// TessikMCP's answer to a call that needs the app when none is connected.
inline constexpr std::string_view kTessikNotConnectedText = "Tessik not connected";

// What one fetch brought; a list is absent when its answer did not arrive.
struct TessikData {
    std::optional<std::vector<TessikFlowRef>> flows;
    std::optional<std::vector<TessikQAItem>> qaItems;
    // Why no list can come: the server's answer that no app is connected.
    std::optional<std::string> unavailable;

    bool isComplete() const { return flows && qaItems; }
    // Nothing more to wait for: both lists, or the reason none will come.
    bool isSettled() const { return isComplete() || unavailable; }
};

// One output line of the server: an answer to id 2 (flows) or 3 (checklist), an integral
// JSON number, with the text of its first content item, fills that list; a later answer
// replaces an earlier one; "Tessik not connected" (alone or as the first line) fills none but
// gives the reason. Any other
// line changes nothing.
void readTessikAnswerLine(std::string_view line, TessikData& data);

// The stable copy ~/.varnel/bin/TessikMCP when it is executable, else the application's own
// server (MCPService::tessikMCPPath()).
std::filesystem::path tessikMCPForFetch();

struct TessikFetchOptions {
    std::filesystem::path executable;  // empty: tessikMCPForFetch()
    std::chrono::milliseconds limit{12'000};
    // Between asking the child to end and killing it.
    std::chrono::milliseconds endGrace{1'000};
    std::ostream* console = &std::cout;
};

// Nothing when the server cannot be found or started; at the limit, one line on the
// console and what had arrived. A server that answers that no app is connected ends the
// fetch at once, with that reason on the console.
TessikData fetchAllFromMCP(const TessikFetchOptions& options = {});

}  // namespace varnel
