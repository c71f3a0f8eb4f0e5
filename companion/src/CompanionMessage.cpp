/*
 * Converts messages to and from their JSON envelope. Both message types encode through
 * envelopeText(); decoding first reads a RawCompanionMessage, whose kind is plain text, and
 * fromRaw() then maps that text to a kind of the given set. Encoding failures come back as an
 * Error.
 */
#include "companion/CompanionMessage.h"

namespace tessik::companion {

namespace {

// The envelope written straight out: its members are a kind (plain ASCII), Base64 (whose
// only character JSON would escape is the solidus), a number and a UUID, so none needs
// the general serializer, which is slow on large payloads.
std::string envelopeText(std::string_view type, const Bytes& payload, Date timestamp,
                         const std::optional<Uuid>& requestId) {
    std::string base64 = base64Encode(payload);
    std::string number = json::Coder<Date>::encode(timestamp).dump();
    std::string text;
    // Room for one escape per 32 Base64 characters, twice the one in 64 that evenly spread data
    // needs. The fixed punctuation, names and a 36-character UUID come to 88, within the 96.
    text.reserve(base64.size() + base64.size() / 32 + type.size() + number.size() + 96);
    text += "{\"type\":";
    // A raw message's kind may be any string, so it still goes through the serializer for quoting.
    text += json::dumpCompact(json::Json(std::string(type)));
    text += ",\"payload\":\"";
    json::appendEscapingSolidus(text, base64);
    text += "\",\"timestamp\":";
    text += number;
    if (requestId) {
        text += ",\"requestId\":\"";
        text += requestId->toString();
        text += '"';
    }
    text += '}';
    return text;
}

}  // namespace

Result<std::string> RawCompanionMessage::encode() const {
    try {
        return envelopeText(type, payload, timestamp, requestId);
    } catch (const json::EncodeError& error) {
        return Error{"encode", error.what()};
    }
}

// Same members in the same order as envelopeText(); change both together.
void RawCompanionMessage::toJson(json::ObjectWriter& writer) const {
    writer.field("type", type).field("payload", payload).field("timestamp", timestamp).field("requestId", requestId);
}

RawCompanionMessage RawCompanionMessage::fromJson(const json::ObjectReader& reader) {
    return {reader.required<std::string>("type"), reader.required<Bytes>("payload"), reader.required<Date>("timestamp"),
            reader.lenient<Uuid>("requestId")};
}

// The set is checked before any encoding: event.wsClose is refused for KindSet::Probe, as only the
// shared set has it.
Result<std::string> CompanionMessage::encode(KindSet set) const {
    if (!belongsTo(type, set)) return Error{"encode", "kind \"" + std::string(rawValue(type)) + "\" is not sent by this end"};
    try {
        return envelopeText(rawValue(type), payload, timestamp, requestId);
    } catch (const json::EncodeError& error) {
        return Error{"encode", error.what()};
    }
}

Result<CompanionMessage> CompanionMessage::decode(std::string_view text, KindSet set) {
    auto raw = json::decodeText<RawCompanionMessage>(text);
    if (!raw) return raw.error();
    return fromRaw(std::move(*raw), set);
}

// A kind that exists but lies outside `set` counts as unknown, such as command.tap under
// KindSet::Shared.
Result<CompanionMessage> CompanionMessage::fromRaw(RawCompanionMessage raw, KindSet set) {
    auto type = messageTypeFromRawValue(raw.type, set);
    if (!type) return Error{"decode", "type: unknown message kind \"" + raw.type + "\""};
    return CompanionMessage{*type, std::move(raw.payload), raw.timestamp, raw.requestId};
}

// Copies the payload and checks no set.
RawCompanionMessage CompanionMessage::toRaw() const {
    return {std::string(rawValue(type)), payload, timestamp, requestId};
}

}  // namespace tessik::companion
