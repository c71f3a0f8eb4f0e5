#pragma once

// The runner for the Messages API provider: it holds the agent loop itself. Each turn sends
// the plan's whole conversation to the Messages API with the system prompt and the fixed
// tool catalogue, carries out the tools the model asks for through TessikMCP's HTTP API,
// and hands the results back, until the model stops asking, the turn limit is reached or
// the user stops the run. No agent process, no MCP connection, no app launch.

#include "common/JsonCoding.h"
#include "core/agent/AgentRunner.h"
#include "core/agent/DirectTools.h"
#include "core/agent/MessagesAPI.h"
#include "core/platform/HttpClient.h"
#include "core/settings/ServiceSettings.h"

#include <atomic>
#include <optional>
#include <string>

namespace varnel {

class DirectAPIRunner final : public AgentRunner {
public:
    struct Services {
        HttpClient& http;
        // The Messages API's base address (a service setting, never from outside input).
        std::string messagesAPIBaseURL = ServiceSettings::kDefaultMessagesAPIURL;
    };

    // Screenshots older than the newest this many reach the model as a short text only.
    static constexpr int kScreenshotsKept = 3;
    static constexpr char kOmittedScreenshotText[] = "(earlier screenshot omitted; only the latest 3 are kept)";

    DirectAPIRunner(std::string apiKey, std::string tessikURL, Services services);

    // Throws noAPIKey or noTessikMCP before the conversation (or, when no request can be
    // sent at all, the real cause: failWithoutHttp); afterwards it ends with
    // "Test Complete", or right after an "API Error" item when a Messages API call fails.
    // A cancel before the start makes it return at once, with no item and no request.
    void run(const TestConfig& config, const ItemCallback& onItem) override;
    // Ends the run at its next step and aborts the request in flight (within about 100 ms).
    void cancel() override;

private:
    using Json = tessik::json::Json;

    MessagesAPI::Reply callAPI(const std::string& model, const std::string& systemPrompt, const Json& messages,
                               const Json& tools);
    std::optional<Json> fetchJSON(const std::string& url);
    DirectTools::ToolReply callTessikTool(const std::string& name, const Json& input);
    // The screen's image from TessikMCP's /screenshot; none when it brought no image.
    std::optional<std::string> fetchScreenshot();

    std::string apiKey_;
    std::string tessikURL_;
    Services services_;
    std::atomic<bool> cancelled_{false};
    std::optional<std::string> httpUnavailable_;  // why no request can be sent, once one failed so
};

}  // namespace varnel
