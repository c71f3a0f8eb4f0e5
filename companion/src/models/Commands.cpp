/*
 * Converts command payloads to and from JSON. Each toJson writes its fields under fixed keys and
 * the matching fromJson reads the same keys, so a renamed key has to change in both. Values are
 * only carried across: whether an id, store or rule exists is not looked at here.
 */
#include "companion/models/Commands.h"

namespace tessik::companion {

void SwitchEnvironmentCommand::toJson(json::ObjectWriter& writer) const { writer.field("environmentId", environmentId); }

SwitchEnvironmentCommand SwitchEnvironmentCommand::fromJson(const json::ObjectReader& reader) {
    return {.environmentId = reader.required<Uuid>("environmentId")};
}

void ClearStoreCommand::toJson(json::ObjectWriter& writer) const { writer.field("storeName", storeName); }

ClearStoreCommand ClearStoreCommand::fromJson(const json::ObjectReader& reader) {
    return {.storeName = reader.required<std::string>("storeName")};
}

void ToggleRuleCommand::toJson(json::ObjectWriter& writer) const {
    // field returns a writer, which lets the calls be chained.
    writer.field("ruleType", ruleType).field("ruleId", ruleId);
}

ToggleRuleCommand ToggleRuleCommand::fromJson(const json::ObjectReader& reader) {
    // Designated initializers must follow the order in which the struct declares its fields, so
    // reordering the struct means reordering these lines as well.
    return {
        .ruleType = reader.required<std::string>("ruleType"),
        .ruleId = reader.required<Uuid>("ruleId"),
    };
}

void ReplayRequestCommand::toJson(json::ObjectWriter& writer) const {
    writer.field("url", url).field("method", method).field("headers", headers).field("body", body);
}

ReplayRequestCommand ReplayRequestCommand::fromJson(const json::ObjectReader& reader) {
    // The body alone is optional, so a request without one can still be replayed from its url,
    // method and headers.
    return {
        .url = reader.required<std::string>("url"),
        .method = reader.required<std::string>("method"),
        .headers = reader.required<json::StringMap>("headers"),
        .body = reader.optional<Bytes>("body"),
    };
}

void FireDeepLinkCommand::toJson(json::ObjectWriter& writer) const { writer.field("url", url); }

FireDeepLinkCommand FireDeepLinkCommand::fromJson(const json::ObjectReader& reader) {
    // The url is taken as plain text; this step does not parse it or look at its scheme.
    return {.url = reader.required<std::string>("url")};
}

void MarkQACommand::toJson(json::ObjectWriter& writer) const {
    writer.field("itemId", itemId).field("notes", notes).field("requestIds", requestIds);
}

MarkQACommand MarkQACommand::fromJson(const json::ObjectReader& reader) {
    // A mark needs just its itemId; notes and requestIds may both be missing, so users of the
    // command have to allow for that.
    return {
        .itemId = reader.required<Uuid>("itemId"),
        .notes = reader.optional<std::string>("notes"),
        .requestIds = reader.optional<std::vector<Uuid>>("requestIds"),
    };
}

void FetchBodyCommand::toJson(json::ObjectWriter& writer) const { writer.field("requestId", requestId); }

FetchBodyCommand FetchBodyCommand::fromJson(const json::ObjectReader& reader) {
    return {.requestId = reader.required<Uuid>("requestId")};
}

}  // namespace tessik::companion
