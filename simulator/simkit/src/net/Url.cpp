/*
 * Splits URL text into scheme, user info, host, port, path, query and fragment, and combines a
 * base URL with a relative reference. Parsing first checks every character, then cuts parts off
 * the text in a fixed order until what is left is the path. Parts that are absent stay unset,
 * which differs from being present but empty. Resolving parses the reference, picks each part from
 * it or from the base, writes the result as text and parses that again, so both routes apply the
 * same checks.
 */
#include "simkit/net/Url.h"

#include "common/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace simkit::net {
namespace {

bool isSchemeStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Printable ASCII that a URL may hold unescaped, and well-formed percent escapes.
bool isWellFormed(std::string_view text)
{
    // These are printable characters, so the range test below would let them through.
    static constexpr std::string_view kRefused = " \"<>\\^`{|}";
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c >= 0x7f || kRefused.find(static_cast<char>(c)) != std::string_view::npos)
            return false;
        // An escape needs two more characters after the percent sign: "%4" at the end of the text
        // is refused, while "%41" passes.
        if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])))
            return false;
    }
    return true;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view path)
{
    std::vector<std::string_view> output;
    bool absolute = path.starts_with('/');
    bool trailingSlash = false;
    std::size_t start = absolute ? 1 : 0;
    // The bound includes path.size() so that a path ending in a slash yields a final empty
    // segment: "/a/" gives "a" and "", which join back to "/a/".
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        auto segment = path.substr(start, end - start);
        bool last = end == path.size();
        if (segment == ".") {
            // A dot segment at the end names a directory, so the result must end in a slash:
            // "/a/b/.." becomes "/a/".
            trailingSlash = last;
        } else if (segment == "..") {
            // Going above the root is ignored: "/../a" becomes "/a".
            if (!output.empty())
                output.pop_back();
            trailingSlash = last;
        } else {
            output.push_back(segment);
            trailingSlash = false;
        }
        start = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (i > 0)
            result += '/';
        result += output[i];
    }
    if (trailingSlash && !result.ends_with('/'))
        result += '/';
    return result;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text)
{
    if (text.empty() || !isWellFormed(text))
        return std::nullopt;

    Url url;
    url.text_ = std::string(text);
    std::string_view rest = text;

    // The colon counts as a scheme delimiter only if everything before it fits a scheme name. In
    // "a/b:c" the slash rules that out, so the whole text stays a path.
    if (auto colon = rest.find(':'); colon != std::string_view::npos && colon > 0 && isSchemeStart(rest[0])
        && std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(colon), isSchemeChar)) {
        url.scheme_ = std::string(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }

    // The fragment has to go before the query, because a question mark after the hash belongs to
    // the fragment: "a#b?c" has the fragment "b?c" and no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment_ = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query_ = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        auto authority = rest.substr(0, slash);
        // Stored whole, with user info and port, so that resolve() can write it back unchanged.
        url.authority_ = std::string(authority);
        rest = slash == std::string_view::npos ? std::string_view {} : rest.substr(slash);

        // The last at sign ends the user info, so earlier ones stay part of it.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            url.userInfo_ = std::string(authority.substr(0, at));
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority;
        std::optional<std::string_view> port;
        // A bracketed host has colons of its own, so the port is looked for after the closing
        // bracket: "[::1]:8080" gives host "[::1]", brackets kept, and port 8080.
        if (authority.starts_with('[')) {
            auto close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            host = authority.substr(0, close + 1);
            auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (!after.starts_with(':'))
                    return std::nullopt;
                port = after.substr(1);
            }
        } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        // A colon with nothing after it, as in "host:", is accepted and leaves the port unset.
        if (port && !port->empty()) {
            unsigned value = 0;
            auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
            // Parsing stops at the first non-digit, so the end must be checked to refuse "80a".
            // The range check keeps the narrowing below from wrapping 65536 to 0.
            if (error != std::errc() || end != port->data() + port->size() || value > 65535)
                return std::nullopt;
            url.port_ = static_cast<std::uint16_t>(value);
        }
        url.host_ = std::string(host);
    }
    url.path_ = std::string(rest);
    return url;
}

// An explicit port wins. Otherwise the scheme decides, whatever its letter case, and an unknown
// scheme gives no port.
std::optional<std::uint16_t> Url::effectivePort() const
{
    if (port_)
        return port_;
    std::string lower = tessik::asciiLowercased(scheme_);
    if (lower == "http")
        return 80;
    if (lower == "https")
        return 443;
    return std::nullopt;
}

std::string Url::requestTarget() const
{
    std::string target = path_.empty() ? "/" : path_;
    if (query_)
        target += "?" + *query_;
    return target;
}

std::optional<Url> Url::resolve(std::string_view reference) const
{
    // An empty reference is this document itself.
    auto ref = reference.empty() ? std::optional<Url>(Url {}) : parse(reference);
    if (!ref)
        return std::nullopt;
    // A reference with its own scheme takes nothing from the base, and its path is returned as
    // written, dot segments included.
    if (!ref->scheme_.empty())
        return ref;

    std::string authority;
    std::string path;
    std::optional<std::string> query;
    if (ref->authority_) {
        authority = *ref->authority_;
        path = removeDotSegments(ref->path_);
        query = ref->query_;
    } else {
        if (authority_)
            authority = *authority_;
        // The base query survives only when the reference has no path and no query of its own, as
        // with "#top".
        if (ref->path_.empty()) {
            path = path_;
            query = ref->query_ ? ref->query_ : query_;
        } else {
            if (ref->path_.starts_with('/')) {
                path = removeDotSegments(ref->path_);
            } else if (authority_ && path_.empty()) {
                path = removeDotSegments("/" + ref->path_);
            } else {
                // The reference replaces whatever follows the last slash of the base: "/a/b" with
                // "c" gives "/a/c".
                auto lastSlash = path_.rfind('/');
                auto merged = (lastSlash == std::string::npos ? std::string() : path_.substr(0, lastSlash + 1)) + ref->path_;
                path = removeDotSegments(merged);
            }
            query = ref->query_;
        }
    }

    std::string text = scheme_.empty() ? "" : scheme_ + ":";
    if (ref->authority_ || authority_)
        text += "//" + authority;
    text += path;
    if (query)
        text += "?" + *query;
    // The base's own fragment is dropped.
    if (ref->fragment_)
        text += "#" + *ref->fragment_;
    return parse(text);
}

}  // namespace simkit::net
