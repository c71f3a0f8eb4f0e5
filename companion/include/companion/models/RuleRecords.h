#pragma once

// Network rules in force inside the app, as the app-side peer reports them. Each rule is
// identified by its `id`; `isEnabled` is the one field meant to change in place.

#include "companion/models/EnvironmentRecords.h"
#include "common/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessik::companion {

// Sends matching requests to `replacementHost`.
struct TransferableRewriteRule {
    Uuid id;
    std::string name;
    TransferableURLMatchPattern matchPattern;
    std::string replacementHost;
    bool isEnabled = false;
    Date createdAt;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableRewriteRule fromJson(const json::ObjectReader& reader);
};

// Answers matching requests with a made-up response.
struct TransferableMockRule {
    Uuid id;
    std::string name;
    TransferableURLMatchPattern matchPattern;
    std::optional<std::string> httpMethod;  // absent: every method
    std::int64_t mockStatusCode = 0;
    json::StringMap mockResponseHeaders;
    std::optional<Bytes> mockResponseBody;  // absent: no body
    bool isEnabled = false;
    Date createdAt;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableMockRule fromJson(const json::ObjectReader& reader);
};

// Marks matching requests for interception.
struct TransferableInterceptRule {
    Uuid id;
    std::string name;
    TransferableURLMatchPattern matchPattern;
    std::optional<std::string> httpMethod;  // absent: every method
    bool isEnabled = false;
    Date createdAt;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableInterceptRule fromJson(const json::ObjectReader& reader);
};

}  // namespace tessik::companion
