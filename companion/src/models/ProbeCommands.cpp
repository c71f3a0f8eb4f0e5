/*
 * Turns the probe's command records, its hello messages and the busy event into JSON objects and
 * back. Each record has a pair of methods: toJson appends its members to a writer in a fixed
 * order, and fromJson builds the whole record in one braced initializer. That initializer runs
 * from top to bottom, so the first member that cannot be read ends the decoding and no half-filled
 * record gets out. Members read with required must be there, while those read with optional stay
 * empty and get no default here. The two methods share nothing but the key texts, so a renamed key
 * has to change in both.
 */
#include "companion/models/ProbeCommands.h"

namespace tessik::companion {

void FindCommand::toJson(json::ObjectWriter& writer) const { writer.field("text", text).field("exact", exact); }

// exact stays an optional, so a sender that left it out can still be told apart from one that sent
// false.
FindCommand FindCommand::fromJson(const json::ObjectReader& reader) {
    return {.text = reader.required<std::string>("text"), .exact = reader.optional<bool>("exact")};
}

void AddMockCmd::toJson(json::ObjectWriter& writer) const {
    writer.field("urlPattern", urlPattern)
        .field("matchMode", matchMode)
        .field("httpMethod", httpMethod)
        .field("statusCode", statusCode)
        .field("responseBody", responseBody)
        .field("responseHeaders", responseHeaders)
        .field("name", name)
        .field("id", id);
}

// Only urlPattern is needed to add a mock. Whoever handles the command must choose the status,
// method, name and id when they are empty. The initializers have to follow the order in which the
// members are declared, or this does not compile.
AddMockCmd AddMockCmd::fromJson(const json::ObjectReader& reader) {
    return {
        .urlPattern = reader.required<std::string>("urlPattern"),
        .matchMode = reader.optional<std::string>("matchMode"),
        .httpMethod = reader.optional<std::string>("httpMethod"),
        .statusCode = reader.optional<std::int64_t>("statusCode"),
        .responseBody = reader.optional<std::string>("responseBody"),
        .responseHeaders = reader.optional<json::StringMap>("responseHeaders"),
        .name = reader.optional<std::string>("name"),
        .id = reader.optional<Uuid>("id"),
    };
}

void AddInterceptCmd::toJson(json::ObjectWriter& writer) const {
    writer.field("urlPattern", urlPattern)
        .field("matchMode", matchMode)
        .field("httpMethod", httpMethod)
        .field("name", name)
        .field("id", id);
}

// Takes the same matching members as AddMockCmd, but has no status, body or headers to answer
// with.
AddInterceptCmd AddInterceptCmd::fromJson(const json::ObjectReader& reader) {
    return {
        .urlPattern = reader.required<std::string>("urlPattern"),
        .matchMode = reader.optional<std::string>("matchMode"),
        .httpMethod = reader.optional<std::string>("httpMethod"),
        .name = reader.optional<std::string>("name"),
        .id = reader.optional<Uuid>("id"),
    };
}

void HelloChallenge::toJson(json::ObjectWriter& writer) const { writer.field("nonce", nonce); }

HelloChallenge HelloChallenge::fromJson(const json::ObjectReader& reader) { return {.nonce = reader.required<std::string>("nonce")}; }

void HelloCommand::toJson(json::ObjectWriter& writer) const { writer.field("nonce", nonce).field("proof", proof); }

// Both texts are required, so a hello without a proof fails at decoding. Nothing is compared here:
// checking the proof is up to the caller.
HelloCommand HelloCommand::fromJson(const json::ObjectReader& reader) {
    return {.nonce = reader.required<std::string>("nonce"), .proof = reader.required<std::string>("proof")};
}

void HelloReply::toJson(json::ObjectWriter& writer) const { writer.field("proof", proof); }

HelloReply HelloReply::fromJson(const json::ObjectReader& reader) { return {.proof = reader.required<std::string>("proof")}; }

void BusyEvent::toJson(json::ObjectWriter& writer) const { writer.field("maxClients", maxClients); }

BusyEvent BusyEvent::fromJson(const json::ObjectReader& reader) {
    return {.maxClients = reader.required<std::int64_t>("maxClients")};
}

void RemoveCmd::toJson(json::ObjectWriter& writer) const { writer.field("ruleId", ruleId); }

// ruleId is read as plain text, whereas the id of AddMockCmd is read as a Uuid. Text that is no
// UUID therefore passes here, and the code that looks up the rule has to cope with it.
RemoveCmd RemoveCmd::fromJson(const json::ObjectReader& reader) {
    return {.ruleId = reader.required<std::string>("ruleId")};
}

void GetConsoleCmd::toJson(json::ObjectWriter& writer) const { writer.field("level", level).field("limit", limit); }

// Both members are optional, so an empty object is a valid command. limit is not range checked, so
// zero or a negative number reaches the handler as it was sent.
GetConsoleCmd GetConsoleCmd::fromJson(const json::ObjectReader& reader) {
    return {.level = reader.optional<std::string>("level"), .limit = reader.optional<std::int64_t>("limit")};
}

void TapCommand::toJson(json::ObjectWriter& writer) const { writer.field("x", x).field("y", y); }

TapCommand TapCommand::fromJson(const json::ObjectReader& reader) {
    return {.x = reader.required<std::int64_t>("x"), .y = reader.required<std::int64_t>("y")};
}

void SwipeCommand::toJson(json::ObjectWriter& writer) const {
    writer.field("x1", x1).field("y1", y1).field("x2", x2).field("y2", y2).field("duration", duration);
}

// All four coordinates are needed, since there is no default start or end point. duration may be
// missing, and its default belongs to the code that performs the swipe.
SwipeCommand SwipeCommand::fromJson(const json::ObjectReader& reader) {
    return {
        .x1 = reader.required<std::int64_t>("x1"),
        .y1 = reader.required<std::int64_t>("y1"),
        .x2 = reader.required<std::int64_t>("x2"),
        .y2 = reader.required<std::int64_t>("y2"),
        .duration = reader.optional<double>("duration"),
    };
}

void TypeTextCommand::toJson(json::ObjectWriter& writer) const { writer.field("text", text); }

TypeTextCommand TypeTextCommand::fromJson(const json::ObjectReader& reader) {
    return {.text = reader.required<std::string>("text")};
}

void OverlayCommand::toJson(json::ObjectWriter& writer) const {
    writer.field("category", category).field("detail", detail).field("passed", passed);
}

// passed has three states: true, false and not given. Code that reads it must test for a value
// first.
OverlayCommand OverlayCommand::fromJson(const json::ObjectReader& reader) {
    return {
        .category = reader.required<std::string>("category"),
        .detail = reader.optional<std::string>("detail"),
        .passed = reader.optional<bool>("passed"),
    };
}

}  // namespace tessik::companion
