/*
 * Checks a posted JSON body field by field and builds a console entry from it, cutting each text
 * on the way.
 */
#include "web/ConsoleEntry.h"

namespace tessik::probe {

namespace {

std::string bounded(std::string text) {
    if (text.size() <= kConsoleTextLimit) return text;
    // The index is valid because the text is longer than the limit. If a three-byte character
    // starts at byte 16383, the cut moves from 16384 back to 16383.
    auto end = kConsoleTextLimit;
    // Back to the first byte of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::optional<ConsoleEntry> consoleEntryFrom(const json::Json& body, double now) {
    if (!body.is_object()) return std::nullopt;
    // A missing key and a wrong type look the same to the callers below.
    auto text = [&body](const char* key) -> std::optional<std::string> {
        auto it = body.find(key);
        if (it == body.end() || !it->is_string()) return std::nullopt;
        return bounded(it->get<std::string>());
    };
    auto level = text("level");
    auto message = text("message");
    if (!level || !message) return std::nullopt;
    auto timestamp = body.find("timestamp");
    return ConsoleEntry{timestamp != body.end() && timestamp->is_number() ? timestamp->get<double>() : now,
                        std::move(*level), std::move(*message), text("url")};
}

}  // namespace tessik::probe
