#pragma once

// Payloads of the commands the MCP server sends to an app-side peer. None of them is
// answered; the peer reports what changed with its own events.

#include "common/JsonCoding.h"

#include <optional>
#include <string>
#include <vector>

namespace tessik::companion {

// "command.switchEnvironment": make the environment with this `id` active.
struct SwitchEnvironmentCommand {
    Uuid environmentId;

    void toJson(json::ObjectWriter& writer) const;
    static SwitchEnvironmentCommand fromJson(const json::ObjectReader& reader);
};

// "command.clearStore". No sender fixes the vocabulary of `storeName`.
struct ClearStoreCommand {
    std::string storeName;

    void toJson(json::ObjectWriter& writer) const;
    static ClearStoreCommand fromJson(const json::ObjectReader& reader);
};

// "command.toggleRule": switch the rule `ruleId` of kind `ruleType` on or off.
struct ToggleRuleCommand {
    std::string ruleType;
    Uuid ruleId;

    void toJson(json::ObjectWriter& writer) const;
    static ToggleRuleCommand fromJson(const json::ObjectReader& reader);
};

// "command.replayRequest": send this request again.
struct ReplayRequestCommand {
    std::string url;
    std::string method;
    json::StringMap headers;
    std::optional<Bytes> body;  // absent: no body

    void toJson(json::ObjectWriter& writer) const;
    static ReplayRequestCommand fromJson(const json::ObjectReader& reader);
};

// "command.fireDeepLink": open `url` in the app. The probe reads the same record.
struct FireDeepLinkCommand {
    std::string url;

    void toJson(json::ObjectWriter& writer) const;
    static FireDeepLinkCommand fromJson(const json::ObjectReader& reader);
};

// "command.markQAPassed", "command.markQAFailed", "command.resetQAItem": the kind carries
// the verdict, so the record is the same under all three.
struct MarkQACommand {
    Uuid itemId;
    std::optional<std::string> notes;
    // Absent and empty differ: an empty list is written as [].
    std::optional<std::vector<Uuid>> requestIds;

    void toJson(json::ObjectWriter& writer) const;
    static MarkQACommand fromJson(const json::ObjectReader& reader);
};

// "command.fetchBody": the body of the request `requestId`.
struct FetchBodyCommand {
    Uuid requestId;

    void toJson(json::ObjectWriter& writer) const;
    static FetchBodyCommand fromJson(const json::ObjectReader& reader);
};

}  // namespace tessik::companion
