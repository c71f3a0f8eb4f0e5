/*
 * Converts rewrite, mock and intercept rules to and from JSON. The three share id, name,
 * matchPattern, isEnabled and createdAt, and each adds what it does with a matching request.
 * matchPattern is a record of its own, nested as a value under its key, so its format is decided
 * by its own type and a change there reaches all three rules.
 */
#include "companion/models/RuleRecords.h"

namespace tessik::companion {

void TransferableRewriteRule::toJson(json::ObjectWriter& writer) const {
    writer.field("id", id)
        .field("name", name)
        .field("matchPattern", matchPattern)
        .field("replacementHost", replacementHost)
        .field("isEnabled", isEnabled)
        .field("createdAt", createdAt);
}

// This is the one rule kind here without an httpMethod, so a rewrite cannot be narrowed to a
// method.
TransferableRewriteRule TransferableRewriteRule::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<Uuid>("id"),
        .name = reader.required<std::string>("name"),
        .matchPattern = reader.required<TransferableURLMatchPattern>("matchPattern"),
        .replacementHost = reader.required<std::string>("replacementHost"),
        .isEnabled = reader.required<bool>("isEnabled"),
        .createdAt = reader.required<Date>("createdAt"),
    };
}

void TransferableMockRule::toJson(json::ObjectWriter& writer) const {
    writer.field("id", id)
        .field("name", name)
        .field("matchPattern", matchPattern)
        .field("httpMethod", httpMethod)
        .field("mockStatusCode", mockStatusCode)
        .field("mockResponseHeaders", mockResponseHeaders)
        .field("mockResponseBody", mockResponseBody)
        .field("isEnabled", isEnabled)
        .field("createdAt", createdAt);
}

// Status and headers are required, while httpMethod and the body may be missing. The body is read
// as Bytes, whereas AddMockCmd carries its responseBody as text, so code that makes a rule from
// that command has to convert it. An absent body stays distinct from one with no bytes.
TransferableMockRule TransferableMockRule::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<Uuid>("id"),
        .name = reader.required<std::string>("name"),
        .matchPattern = reader.required<TransferableURLMatchPattern>("matchPattern"),
        .httpMethod = reader.optional<std::string>("httpMethod"),
        .mockStatusCode = reader.required<std::int64_t>("mockStatusCode"),
        .mockResponseHeaders = reader.required<json::StringMap>("mockResponseHeaders"),
        .mockResponseBody = reader.optional<Bytes>("mockResponseBody"),
        .isEnabled = reader.required<bool>("isEnabled"),
        .createdAt = reader.required<Date>("createdAt"),
    };
}

void TransferableInterceptRule::toJson(json::ObjectWriter& writer) const {
    writer.field("id", id)
        .field("name", name)
        .field("matchPattern", matchPattern)
        .field("httpMethod", httpMethod)
        .field("isEnabled", isEnabled)
        .field("createdAt", createdAt);
}

// An empty httpMethod means the rule names no method; it is passed on as empty and not replaced by
// a default such as GET.
TransferableInterceptRule TransferableInterceptRule::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<Uuid>("id"),
        .name = reader.required<std::string>("name"),
        .matchPattern = reader.required<TransferableURLMatchPattern>("matchPattern"),
        .httpMethod = reader.optional<std::string>("httpMethod"),
        .isEnabled = reader.required<bool>("isEnabled"),
        .createdAt = reader.required<Date>("createdAt"),
    };
}

}  // namespace tessik::companion
