/*
 * Checks how a request holds its body, properties and headers. A body is kept either as plain
 * bytes or as a stream, setting one form drops the other, and bodyBytes() gives the contents of
 * both forms. The readAll helper drains an opened stream through a buffer of a chosen size so that
 * the tests can compare plain text.
 */
#include "simkit/net/UrlRequest.h"

#include <gtest/gtest.h>

namespace simkit::net {
namespace {

// Expects a stream that is already open and a pieceSize above zero, since an empty buffer cannot
// take any bytes.
std::string readAll(InputStream& stream, std::size_t pieceSize)
{
    std::string text;
    std::vector<std::uint8_t> buffer(pieceSize);
    while (stream.hasBytesAvailable()) {
        auto count = stream.read(buffer.data(), buffer.size());
        // A negative count must not reach append(), where it would put the end of the range before
        // its beginning.
        if (count <= 0)
            break;
        text.append(buffer.begin(), buffer.begin() + count);
    }
    return text;
}

TEST(UrlRequestTest, EveryBodyStreamReadsTheWholeBodyInPieces)
{
    UrlRequest request;
    request.setBodyStream(tessik::bytesFromString("0123456789"));
    ASSERT_TRUE(request.hasBodyStream());
    EXPECT_FALSE(request.body());

    auto first = request.bodyStream();
    std::uint8_t byte = 0;
    EXPECT_EQ(first->read(&byte, 1), -1);  // not open yet
    first->open();
    EXPECT_EQ(readAll(*first, 3), "0123456789");
    EXPECT_EQ(first->read(&byte, 1), 0);
    first->close();
    EXPECT_FALSE(first->hasBytesAvailable());

    // A copy of the request, and a second stream, start again from the beginning.
    UrlRequest copy = request;
    auto second = copy.bodyStream();
    second->open();
    EXPECT_EQ(readAll(*second, 4096), "0123456789");
    // Draining two streams has used up nothing in the request itself.
    EXPECT_EQ(request.bodyBytes(), tessik::bytesFromString("0123456789"));
}

TEST(UrlRequestTest, BodyBytesAndStreamExcludeEachOther)
{
    UrlRequest request;
    request.setBodyStream(tessik::bytesFromString("stream"));
    request.setBody(tessik::bytesFromString("bytes"));
    EXPECT_FALSE(request.hasBodyStream());
    EXPECT_FALSE(request.bodyStream());
    EXPECT_EQ(request.bodyBytes(), tessik::bytesFromString("bytes"));

    // An empty body still counts as a stream, so presence is separate from length.
    request.setBodyStream({});
    EXPECT_FALSE(request.body());
    EXPECT_TRUE(request.hasBodyStream());
}

TEST(UrlRequestTest, PropertiesAndHeadersTravelWithCopies)
{
    UrlRequest request(*Url::parse("http://127.0.0.1/"));
    EXPECT_FALSE(request.property("seen"));
    request.setProperty("seen", true);
    request.headers().set("content-type", "text/plain");
    // Names match whatever their case. set() replaces the value but keeps the first spelling,
    // while add() joins the second value with a comma and a space.
    request.headers().set("Content-Type", "application/json");
    request.headers().add("Accept", "text/html");
    request.headers().add("accept", "application/json");

    UrlRequest copy = request;
    copy.removeProperty("seen");
    EXPECT_EQ(request.property("seen"), RequestProperty(true));
    EXPECT_FALSE(copy.property("seen"));
    EXPECT_EQ(copy.headers().toMap(), (std::map<std::string, std::string> {
        {"content-type", "application/json"}, {"Accept", "text/html, application/json"}}));
    EXPECT_EQ(copy.effectiveMethod(), "GET");
}

}  // namespace
}  // namespace simkit::net
