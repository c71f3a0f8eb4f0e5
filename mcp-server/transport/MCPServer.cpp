/*
 * Dispatches JSON-RPC messages by method name to handlers that build the reply tree. Text enters
 * at handleText, which parses it, passes the tree to handleMessage and keeps the text at hand for
 * writing the reply; parsed HTTP bodies go to handleMessage directly. Tool calls are passed on to
 * the router. Apart from this, start() sets the probe client looking for its connection.
 */
#include "transport/MCPServer.h"

#include "tools/ToolTable.h"
#include "calls/DeviceBridge.h"
#include "calls/ProbeClient.h"
#include "transport/JsonRpc.h"

#include <thread>

namespace tessik::mcp {

namespace {

constexpr std::string_view kProtocolVersion = "2024-11-05";
constexpr std::string_view kServerName = "TessikMCP";
constexpr std::string_view kServerVersion = "1.0.0";

}  // namespace

// The router takes its waits from the member options_, because the parameter has been moved from
// by then. This relies on options_ being declared before router_ in the class.
MCPServer::MCPServer(ToolServices services, Options options)
    : services_(services), options_(std::move(options)), router_(services, options_.waits) {}

std::optional<json::Json> MCPServer::handleMessage(const json::Json& message) const {
    auto request = JsonRpcRequest::fromMessage(message);
    if (!request) {
        auto reason = message.is_array() ? "Invalid Request: batches are not supported"
                                         : "Invalid Request: a request is a JSON object";
        return jsonRPCError(nullptr, kInvalidRequest, reason);
    }
    // NOTE: a message without "id" is a notification; JSON-RPC forbids answering it, so it
    // is not run either. The only one clients send, notifications/initialized, asks for
    // nothing.
    if (!request->id) return std::nullopt;
    const json::Json& id = *request->id;
    const std::string& method = request->method;

    if (method == "initialize") return handleInitialize(id);
    if (method == "tools/list") return handleToolsList(id);
    if (method == "tools/call") return handleToolCall(id, request->params);
    // notifications/initialized sent with an id is a request after all: answer it like ping
    // so the client does not wait forever.
    if (method == "ping" || method == "notifications/initialized") return jsonRPC(id, json::Json::object());
    return jsonRPCError(id, kMethodNotFound, "Method not found: " + method);
}

std::optional<std::string> MCPServer::handleText(std::string_view text) const {
    auto message = json::parse(text);
    // The parse error carries a null id, so there are no digits to take from the request and a
    // plain dump is enough.
    if (!message) return json::dumpCompact(parseErrorReply());
    auto reply = handleMessage(*message);
    if (!reply) return std::nullopt;
    return replyText(*reply, text);
}

json::Json MCPServer::handleInitialize(const json::Json& id) const {
    return jsonRPC(id, {{"protocolVersion", kProtocolVersion},
                        {"capabilities", {{"tools", json::Json::object()}}},
                        {"serverInfo", {{"name", kServerName}, {"version", kServerVersion}}}});
}

json::Json MCPServer::handleToolsList(const json::Json& id) const {
    json::Json listed = tools::tessikToolDescriptors();
    // The null test must come first: a server without a bridge lists just the tessik tools.
    if (services_.bridge != nullptr && services_.bridge->isAxeAvailable()) {
        for (const auto& descriptor : tools::deviceToolDescriptors()) listed.push_back(descriptor);
    }
    return jsonRPC(id, {{"tools", std::move(listed)}});
}

json::Json MCPServer::handleToolCall(const json::Json& id, const json::Json& params) const {
    // A missing or non-string name goes to the router as empty text, so the router decides the
    // answer and the client still gets a result.
    std::string name;
    if (auto member = params.find("name"); member != params.end() && member->is_string())
        name = member->get<std::string>();
    Arguments args;
    if (auto member = params.find("arguments"); member != params.end()) args = Arguments(*member);
    return jsonRPC(id, router_.route(name, args).content());
}

void MCPServer::start() {
    ProbeClient* client = services_.client;
    if (client == nullptr) return;
    client->startBrowsing();
    // Nothing waits for this thread; it only warms the connection up.
    std::thread([client, delay = options_.startupWaitDelay, timeout = options_.waits.probeConnection] {
        // Delay and timeout were copied into the thread, so it does not touch the server object.
        // The client is held by pointer and must still exist when the delay is over and for as
        // long as the wait lasts.
        std::this_thread::sleep_for(delay);
        client->waitForConnection(timeout);
    }).detach();
}

}  // namespace tessik::mcp
