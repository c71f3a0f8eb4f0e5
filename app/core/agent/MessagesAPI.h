#pragma once

// The Anthropic Messages API as the direct runner uses it: one POST to <base>/v1/messages
// per turn, and the two fields of the reply it reads. The key travels only in the
// x-api-key header.

#include "common/JsonCoding.h"
#include "common/Result.h"
#include "core/model/TestConfig.h"
#include "core/platform/HttpClient.h"

#include <optional>
#include <string>
#include <string_view>

namespace varnel::MessagesAPI {

using tessik::json::Json;

inline constexpr char kVersion[] = "2023-06-01";
inline constexpr int kMaxTokens = 4096;

// "claude-opus-4-6" or "claude-sonnet-4-6".
std::string modelIdentifier(AgentModel model);

// Exactly "model", "max_tokens", "system", "messages" and "tools".
Json requestBody(const std::string& model, const std::string& systemPrompt, const Json& messages, const Json& tools,
                 int maxTokens);

// The POST of `body` to `baseURL` (one trailing slash dropped) + "/v1/messages".
HttpRequest request(const std::string& baseURL, const std::string& apiKey, const Json& body);

struct Reply {
    // Set when the exchange failed or the status was not 2xx: the text the user sees.
    std::optional<std::string> failure;
    // The "content" blocks, when the reply had an array of objects there.
    std::optional<Json> content;
    std::optional<std::string> stopReason;
};

// The reply of one exchange: a failed exchange or a status outside 200 to 299 is a failure
// ("API returned <status>" for a status); otherwise the body is read.
Reply readReply(const tessik::Result<HttpResponse>& exchange);
// A 2xx body: "content" and "stop_reason" when present and of their kinds; a body that is
// not a JSON object (or nested past 512) has neither.
Reply readBody(std::string_view body);

}  // namespace varnel::MessagesAPI
