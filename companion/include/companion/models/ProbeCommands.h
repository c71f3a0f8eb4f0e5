#pragma once

// Payloads of the commands the probe serves. The records carry no defaults: where a field
// is absent, the probe's handler picks the value.

#include "common/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessik::companion {

// "command.findElement": elements whose label contains (or, with `exact`, equals) `text`.
struct FindCommand {
    std::string text;
    std::optional<bool> exact;

    void toJson(json::ObjectWriter& writer) const;
    static FindCommand fromJson(const json::ObjectReader& reader);
};

// "command.addMockRule".
// NOTE: `id` is our extension: the sender picks the rule's identity so that it can remove
// the rule later; the probe makes one up when it is absent.
struct AddMockCmd {
    std::string urlPattern;
    std::optional<std::string> matchMode;
    std::optional<std::string> httpMethod;
    std::optional<std::int64_t> statusCode;
    std::optional<std::string> responseBody;
    std::optional<json::StringMap> responseHeaders;
    std::optional<std::string> name;
    std::optional<Uuid> id;

    void toJson(json::ObjectWriter& writer) const;
    static AddMockCmd fromJson(const json::ObjectReader& reader);
};

// "command.addInterceptRule". `id` as for AddMockCmd.
struct AddInterceptCmd {
    std::string urlPattern;
    std::optional<std::string> matchMode;
    std::optional<std::string> httpMethod;
    std::optional<std::string> name;
    std::optional<Uuid> id;

    void toJson(json::ObjectWriter& writer) const;
    static AddInterceptCmd fromJson(const json::ObjectReader& reader);
};

// The greeting (see Handshake.h). "event.hello": the probe's challenge.
struct HelloChallenge {
    std::string nonce;

    void toJson(json::ObjectWriter& writer) const;
    static HelloChallenge fromJson(const json::ObjectReader& reader);
};

// "command.hello": the client's nonce and its proof of the secret.
struct HelloCommand {
    std::string nonce;
    std::string proof;

    void toJson(json::ObjectWriter& writer) const;
    static HelloCommand fromJson(const json::ObjectReader& reader);
};

// "response.hello": the probe's proof of the secret.
struct HelloReply {
    std::string proof;

    void toJson(json::ObjectWriter& writer) const;
    static HelloReply fromJson(const json::ObjectReader& reader);
};

// "event.busy": the probe serves `maxClients` clients already and turned this one away.
struct BusyEvent {
    std::int64_t maxClients = 0;

    void toJson(json::ObjectWriter& writer) const;
    static BusyEvent fromJson(const json::ObjectReader& reader);
};

// "command.removeMockRule" and "command.removeInterceptRule"; the kind names the store.
// `ruleId` is kept as text: one that is no UUID removes nothing, it is not an error.
struct RemoveCmd {
    std::string ruleId;

    void toJson(json::ObjectWriter& writer) const;
    static RemoveCmd fromJson(const json::ObjectReader& reader);
};

// "command.getWebViewConsole": the newest `limit` entries, of `level` only when given.
struct GetConsoleCmd {
    std::optional<std::string> level;
    std::optional<std::int64_t> limit;

    void toJson(json::ObjectWriter& writer) const;
    static GetConsoleCmd fromJson(const json::ObjectReader& reader);
};

// "command.tap", in window points.
struct TapCommand {
    std::int64_t x = 0;
    std::int64_t y = 0;

    void toJson(json::ObjectWriter& writer) const;
    static TapCommand fromJson(const json::ObjectReader& reader);
};

// "command.swipe" from (x1, y1) to (x2, y2); `duration` is accepted and has no effect.
struct SwipeCommand {
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;
    std::int64_t x2 = 0;
    std::int64_t y2 = 0;
    std::optional<double> duration;

    void toJson(json::ObjectWriter& writer) const;
    static SwipeCommand fromJson(const json::ObjectReader& reader);
};

// "command.typeText": text for the focused field.
struct TypeTextCommand {
    std::string text;

    void toJson(json::ObjectWriter& writer) const;
    static TypeTextCommand fromJson(const json::ObjectReader& reader);
};

// "command.showOverlay": which on-screen effect, its text, and the outcome a "verify"
// effect shows.
struct OverlayCommand {
    std::string category;
    std::optional<std::string> detail;
    std::optional<bool> passed;

    void toJson(json::ObjectWriter& writer) const;
    static OverlayCommand fromJson(const json::ObjectReader& reader);
};

}  // namespace tessik::companion
