#pragma once

// The envelope of every companion frame: a kind, a payload (the UTF-8 JSON of one
// record, carried as Base64 text) and the moment it was built.
//
// NOTE: `requestId` is our extension: a client may set it on a command and the probe
// copies it onto the reply, so a late reply never answers the next request of the same
// kind. Peers that do not know it ignore it, and it is left out when absent; a value that
// is not a UUID reads as absent rather than costing the command that carries it.

#include "companion/CompanionMessageType.h"
#include "common/JsonCoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessik::companion {

// An envelope whose kind is kept as text: for readers that must also see kinds outside
// their own set, and for writers of kinds outside it.
struct RawCompanionMessage {
    std::string type;
    Bytes payload;
    Date timestamp;
    std::optional<Uuid> requestId;

    void toJson(json::ObjectWriter& writer) const;
    static RawCompanionMessage fromJson(const json::ObjectReader& reader);
    // The envelope's JSON text, as `CompanionMessage::encode` writes it.
    Result<std::string> encode() const;
};

struct CompanionMessage {
    CompanionMessageType type{};
    Bytes payload;
    Date timestamp;
    std::optional<Uuid> requestId;

    // Encodes `record` and stamps the envelope with the time after the encoding.
    template <typename Record>
    static Result<CompanionMessage> make(CompanionMessageType type, const Record& record) {
        auto text = json::encodeText(record);
        if (!text) return text.error();
        return CompanionMessage{type, bytesFromString(*text), Date::now(), std::nullopt};
    }
    // An envelope that carries nothing, stamped now.
    static CompanionMessage empty(CompanionMessageType type) { return {type, {}, Date::now(), std::nullopt}; }

    // The payload as the record its kind carries.
    template <typename Record>
    Result<Record> decodePayload() const {
        return json::decodeText<Record>(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
    }

    // The envelope's JSON text: compact, solidus escaped. Fails only for a kind outside `set`.
    Result<std::string> encode(KindSet set) const;
    // Decodes one envelope; a kind outside `set` fails it as a whole.
    static Result<CompanionMessage> decode(std::string_view text, KindSet set);
    static Result<CompanionMessage> fromRaw(RawCompanionMessage raw, KindSet set);
    RawCompanionMessage toRaw() const;
};

}  // namespace tessik::companion
