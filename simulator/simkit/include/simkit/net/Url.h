#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace simkit::net {

// An absolute or relative URL, split into its parts as written. Parsing accepts what a
// URL may hold (printable ASCII, valid percent escapes, a numeric port) and refuses the
// rest; the text itself is kept unchanged as `absoluteString()`.
class Url {
public:
    static std::optional<Url> parse(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    // The scheme as written, empty when the URL has none.
    const std::string& scheme() const { return scheme_; }
    // Absent when the URL has no authority ("mailto:x", "/relative").
    const std::optional<std::string>& host() const { return host_; }
    const std::optional<std::uint16_t>& port() const { return port_; }
    // The path as written, empty when there is none.
    const std::string& path() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    // The port to connect to: the explicit one, else 80 for http and 443 for https.
    std::optional<std::uint16_t> effectivePort() const;
    // Path and query as an HTTP request target ("/" for an empty path).
    std::string requestTarget() const;

    // Resolves a reference (such as a Location header) against this URL.
    std::optional<Url> resolve(std::string_view reference) const;

    bool operator==(const Url& other) const { return text_ == other.text_; }

private:
    std::string text_;
    std::string scheme_;
    std::optional<std::string> userInfo_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    std::optional<std::string> authority_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace simkit::net
