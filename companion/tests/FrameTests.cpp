/*
 * Checks the framing that puts a four-byte big-endian length before each body. Encoding refuses a
 * body over the limit, and the decoder collects appended bytes until a whole frame is there.
 * Callers append a piece, then call next until it stops returning Frame, because one piece may
 * complete several frames. An oversized length ends the stream for good.
 */
#include "companion/Frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessik::companion {
namespace {

// Dereferences the result unchecked, so the body must fit the default limit.
std::string frame(std::string_view body) { return *encodeFrame(body); }

// Feeds `stream` in pieces of `chunk` bytes and collects every body handed out.
std::vector<std::string> decodeInChunks(const std::string& stream, std::size_t chunk) {
    FrameDecoder decoder;
    std::vector<std::string> bodies;
    std::string body;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
        // substr shortens the last piece when fewer than chunk bytes remain.
        decoder.append(std::string_view(stream).substr(i, chunk));
        while (decoder.next(body) == FrameDecoder::Status::Frame) bodies.push_back(body);
    }
    EXPECT_EQ(decoder.bufferedSize(), 0u);
    return bodies;
}

TEST(Frame, HeaderIsBigEndianLength) {
    // 256 is 0x00000100, so a reversed byte order would show.
    auto encoded = frame(std::string(256, 'x'));
    ASSERT_EQ(encoded.size(), 260u);
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    EXPECT_EQ(encoded.substr(0, 4), std::string("\x00\x00\x01\x00", 4));
    EXPECT_EQ(frame("0123456789").substr(0, 4), std::string("\x00\x00\x00\x0A", 4));
    EXPECT_EQ(frame(""), std::string(4, '\0'));
}

TEST(Frame, OversizedBodyIsRefusedWithNothingProduced) {
    auto encoded = encodeFrame(std::string(11, 'x'), 10);
    ASSERT_FALSE(encoded.ok());
    EXPECT_EQ(encoded.error().code, "oversized");
    // The limit counts the body alone: 10 bytes pass although the frame takes 14.
    EXPECT_TRUE(encodeFrame(std::string(10, 'x'), 10).ok());
}

TEST(Frame, StreamDecodesTheSameWhateverTheCutting) {
    const std::vector<std::string> bodies{"{\"a\":1}", std::string(70'000, 'b'), "c"};
    // A zero-length frame between two frames yields nothing.
    std::string stream = frame(bodies[0]) + frame("") + frame(bodies[1]) + frame("") + frame("") + frame(bodies[2]);
    // Sizes 1 to 3 split the header itself, 4096 splits the long body, and the last size delivers
    // everything in one append.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{4096},
                              stream.size()}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(decodeInChunks(stream, chunk), bodies);
    }
}

TEST(Frame, HeaderInPiecesConsumesNothingUntilComplete) {
    FrameDecoder decoder;
    std::string body;
    std::string stream = frame("xyz");
    decoder.append(stream.substr(0, 2));
    EXPECT_EQ(decoder.next(body), FrameDecoder::Status::NeedMore);
    EXPECT_EQ(decoder.bufferedSize(), 2u);
    decoder.append(stream.substr(2, 2));
    // The header is now complete, but the three body bytes are still to come.
    EXPECT_EQ(decoder.next(body), FrameDecoder::Status::NeedMore);
    decoder.append(stream.substr(4));
    ASSERT_EQ(decoder.next(body), FrameDecoder::Status::Frame);
    EXPECT_EQ(body, "xyz");
}

TEST(Frame, HeaderOverTheLimitIsAProtocolError) {
    FrameDecoder decoder(1000);
    std::string body;
    decoder.append(frame("ok"));
    // 0x03E9 is 3 * 256 + 233 = 1001, one over the limit. The good frame queued before it must
    // still come out.
    decoder.append(std::string("\x00\x00\x03\xE9", 4));  // 1001
    ASSERT_EQ(decoder.next(body), FrameDecoder::Status::Frame);
    EXPECT_EQ(decoder.next(body), FrameDecoder::Status::Oversized);
    EXPECT_EQ(decoder.oversizedLength(), 1001u);
    // The stream stays failed: nothing after the bad header is trusted.
    decoder.append(frame("late"));
    EXPECT_EQ(decoder.next(body), FrameDecoder::Status::Oversized);
}

}  // namespace
}  // namespace tessik::companion
