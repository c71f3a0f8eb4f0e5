/*
 * Cuts a URL into pieces with string views and decodes percent escapes only after a piece is cut
 * out, so an escaped delimiter such as %26 stays data. The parser first refuses text by size,
 * encoding and control bytes, then takes the scheme, drops the fragment and parts the query from
 * the rest. A broken escape in the host or in a query item gives none for the whole URL.
 */
#include "core/shell/VarnelURL.h"

#include "common/Text.h"

namespace varnel {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSchemeCharacter(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // An escape needs two more characters: at i = 0, "%4" has size 2 and is refused, while
        // "%41" has size 3 and gives "A".
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // "%FF" is a well-formed escape but not UTF-8, so this check has to follow the decoding.
    if (!tessik::isValidUtf8(out)) return std::nullopt;
    return out;
}

std::optional<VarnelURL> parseVarnelURL(std::string_view text) {
    if (text.empty() || text.size() > kMaxURLBytes || !tessik::isValidUtf8(text)) return std::nullopt;
    for (unsigned char c : text) {
        // The byte has to be unsigned: as a signed char, the bytes of non-ASCII letters would be
        // negative and be refused here.
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    }
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(text[i], i == 0)) return std::nullopt;
    }
    VarnelURL url;
    url.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // The fragment is no part of the query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string_view query;
    if (auto mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }
    if (rest.substr(0, 2) == "//") {
        std::string_view authority = rest.substr(2);
        authority = authority.substr(0, authority.find('/'));
        // User info goes before the port: cutting "a:b@run" at its last colon first would leave
        // "a" instead of "run".
        if (auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
        if (auto port = authority.rfind(':'); port != std::string_view::npos) authority = authority.substr(0, port);
        auto host = percentDecoded(authority);
        if (!host) return std::nullopt;
        url.host = std::move(*host);
    } else if (!percentDecoded(rest)) {
        // Without "//" the host stays empty, and the rest is only checked for broken escapes.
        return std::nullopt;
    }
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        auto equals = item.find('=');
        auto name = percentDecoded(item.substr(0, equals));
        if (!name) return std::nullopt;
        // The name was decoded first, so a broken escape refuses the URL even in an item that is
        // skipped.
        if (equals == std::string_view::npos) continue;
        auto value = percentDecoded(item.substr(equals + 1));
        if (!value) return std::nullopt;
        url.query[*name] = std::move(*value);
    }
    return url;
}

}  // namespace varnel
