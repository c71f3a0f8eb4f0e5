/*
 * Checks URL parsing, refusal of malformed text and resolution of relative references, each with a
 * table of cases. Parsing yields an optional-like result that is tested before use, and the parts
 * are then compared one by one. SCOPED_TRACE names the failing row, because the rows of a table
 * share the same assertions.
 */
#include "simkit/net/Url.h"

#include <gtest/gtest.h>

namespace simkit::net {
namespace {

TEST(UrlTest, SplitsTheParts)
{
    struct Case {
        const char* name;
        const char* text;
        // A missing scheme is an empty string, whereas host, port and query are optional, so an
        // absent part differs from an empty one.
        std::string scheme;
        std::optional<std::string> host;
        std::optional<std::uint16_t> port;
        std::string path;
        std::optional<std::string> query;
        std::string target;
    };
    // The target is the path plus the query without the fragment: "/api/items?page=2#top" gives
    // "/api/items?page=2". With a host and an empty path it becomes "/", although path() stays
    // empty.
    const Case kCases[] = {
        {"full", "http://127.0.0.1:8080/api/items?page=2#top", "http", "127.0.0.1", 8080, "/api/items", "page=2", "/api/items?page=2"},
        {"no path", "http://localhost", "http", "localhost", std::nullopt, "", std::nullopt, "/"},
        {"capital scheme", "HTTP://Example.test/a", "HTTP", "Example.test", std::nullopt, "/a", std::nullopt, "/a"},
        {"user info and ipv6", "http://me@[::1]:81/x", "http", "[::1]", 81, "/x", std::nullopt, "/x"},
        {"deep link", "shop://product/42", "shop", "product", std::nullopt, "/42", std::nullopt, "/42"},
        {"no authority", "mailto:someone@example.test", "mailto", std::nullopt, std::nullopt, "someone@example.test", std::nullopt, "someone@example.test"},
        {"relative", "/only/a/path?q", "", std::nullopt, std::nullopt, "/only/a/path", "q", "/only/a/path?q"},
        {"escaped", "http://h/a%20b", "http", "h", std::nullopt, "/a%20b", std::nullopt, "/a%20b"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto url = Url::parse(c.text);
        ASSERT_TRUE(url);
        // The text comes back unchanged, including the capital scheme, user info, fragment and
        // escapes.
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->requestTarget(), c.target);
    }
}

TEST(UrlTest, RefusesWhatAUrlCannotHold)
{
    // An escape needs two hex digits, so %zz and %4 fail, and 99999 does not fit a 16-bit port.
    // Spaces, quotes, tabs and raw non-ASCII bytes are refused rather than escaped.
    for (const char* text : {"", "http://h/a b", "http://h/\"q\"", "http://h/%zz", "http://h/%4", "http://h:99999/",
             "http://h:80x/", "http://[::1/", "http://h/caf\xc3\xa9", "http://h/\t"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Url::parse(text));
    }
}

TEST(UrlTest, ResolvesReferencesAgainstABase)
{
    // A relative path replaces what follows the last slash, so "g" turns /b/c/d;p into /b/c/g.
    // "?y" keeps d;p and swaps the query, and an empty reference keeps both. Surplus ".." steps
    // stop at the root: "../../../g" gives /g.
    auto base = Url::parse("http://a.test:8080/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> kCases[] = {
        {"g", "http://a.test:8080/b/c/g"},
        {"./g", "http://a.test:8080/b/c/g"},
        {"g/", "http://a.test:8080/b/c/g/"},
        {"/g", "http://a.test:8080/g"},
        {"//other.test/g", "http://other.test/g"},
        {"?y", "http://a.test:8080/b/c/d;p?y"},
        {"g?y#s", "http://a.test:8080/b/c/g?y#s"},
        {"", "http://a.test:8080/b/c/d;p?q"},
        {"..", "http://a.test:8080/b/"},
        {"../../../g", "http://a.test:8080/g"},
        {"https://elsewhere.test/x", "https://elsewhere.test/x"},
    };
    for (const auto& [reference, expected] : kCases) {
        SCOPED_TRACE(reference);
        auto resolved = base->resolve(reference);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->absoluteString(), expected);
    }
}

}  // namespace
}  // namespace simkit::net
