/*
 * Runs the client's half of the greeting on a connected socket with blocking reads and writes.
 * greet() drives it: sendHello() waits for the challenge, lets the ClientGreeting answer it and
 * writes that answer; greet() then reads the reply and has the same ClientGreeting judge it. The
 * steps depend on this order, and the first failure ends the exchange with its Error.
 */
#include "companion/BlockingGreeting.h"

#include "companion/CompanionMessageType.h"
#include "companion/Frame.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <string>

namespace tessik::companion::greeting {

namespace {

// The greeting's envelopes are small: a larger frame is no greeting.
constexpr std::uint32_t kMaxGreetingBody = 64 * 1024;

Result<RawCompanionMessage> readEnvelope(boost::asio::ip::tcp::socket& socket) {
    std::array<std::uint8_t, kFrameHeaderSize> header{};
    boost::system::error_code error;
    boost::asio::read(socket, boost::asio::buffer(header), error);
    if (error) return Error{"transport", error.message()};
    // The length is big-endian: bytes 00 00 01 2C give 256 + 44 = 300. The casts keep the shifts
    // unsigned, as a plain byte would be promoted to int.
    std::uint32_t size = std::uint32_t(header[0]) << 24 | std::uint32_t(header[1]) << 16 | std::uint32_t(header[2]) << 8 | header[3];
    // Checked before the body is allocated, so a header can claim at most 65,536 bytes; 65,537 is
    // refused.
    if (size == 0 || size > kMaxGreetingBody) return Error{"greeting", "a frame that is no greeting"};
    std::string body(size, '\0');
    boost::asio::read(socket, boost::asio::buffer(body), error);
    if (error) return Error{"transport", error.message()};
    return json::decodeText<RawCompanionMessage>(body);
}

// A failed read passes through unchanged. A readable envelope of another kind, event.busy for
// instance, becomes a "greeting" error.
Result<RawCompanionMessage> readKind(boost::asio::ip::tcp::socket& socket, CompanionMessageType type) {
    auto message = readEnvelope(socket);
    if (message && message->type != rawValue(type)) return Error{"greeting", "expected " + std::string(rawValue(type))};
    return message;
}

}  // namespace

// On success the result is the hello as it was sent; the reply is still unread.
Result<RawCompanionMessage> sendHello(boost::asio::ip::tcp::socket& socket, ClientGreeting& greeting) {
    auto challenge = readKind(socket, CompanionMessageType::eventHello);
    if (!challenge) return challenge.error();
    auto hello = greeting.answer(challenge->payload);
    if (!hello) return hello.error();
    auto text = hello->encode();
    if (!text) return text.error();
    auto frame = encodeFrame(*text);
    if (!frame) return frame.error();
    boost::system::error_code error;
    boost::asio::write(socket, boost::asio::buffer(*frame), error);
    if (error) return Error{"transport", error.message()};
    return hello;
}

Result<void> greet(boost::asio::ip::tcp::socket& socket, std::string_view secret) {
    ClientGreeting greeting{std::string(secret)};
    if (auto sent = sendHello(socket, greeting); !sent) return sent.error();
    auto reply = readKind(socket, CompanionMessageType::responseHello);
    if (!reply) return reply.error();
    if (!greeting.isProbe(reply->payload)) return Error{"greeting", "the listener did not prove the secret"};
    return {};
}

}  // namespace tessik::companion::greeting
