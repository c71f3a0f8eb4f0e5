#include "companion/CompanionMessage.h"

namespace tessik::companion {

void RawCompanionMessage::toJson(json::ObjectWriter& writer) const {
    writer.field("type", type).field("payload", payload).field("timestamp", timestamp).field("requestId", requestId);
}

RawCompanionMessage RawCompanionMessage::fromJson(const json::ObjectReader& reader) {
    return {reader.required<std::string>("type"), reader.required<Bytes>("payload"), reader.required<Date>("timestamp"),
            reader.optional<Uuid>("requestId")};
}

Result<std::string> CompanionMessage::encode(KindSet set) const {
    if (!belongsTo(type, set)) return Error{"encode", "kind \"" + std::string(rawValue(type)) + "\" is not sent by this end"};
    try {
        json::ObjectWriter writer;
        writer.field("type", std::string(rawValue(type)))
            .field("payload", payload)
            .field("timestamp", timestamp)
            .field("requestId", requestId);
        return json::dumpCompact(writer.take());
    } catch (const json::EncodeError& error) {
        return Error{"encode", error.what()};
    }
}

Result<CompanionMessage> CompanionMessage::decode(std::string_view text, KindSet set) {
    auto raw = json::decodeText<RawCompanionMessage>(text);
    if (!raw) return raw.error();
    return fromRaw(std::move(*raw), set);
}

Result<CompanionMessage> CompanionMessage::fromRaw(RawCompanionMessage raw, KindSet set) {
    auto type = messageTypeFromRawValue(raw.type, set);
    if (!type) return Error{"decode", "type: unknown message kind \"" + raw.type + "\""};
    return CompanionMessage{*type, std::move(raw.payload), raw.timestamp, raw.requestId};
}

RawCompanionMessage CompanionMessage::toRaw() const {
    return {std::string(rawValue(type)), payload, timestamp, requestId};
}

}  // namespace tessik::companion
