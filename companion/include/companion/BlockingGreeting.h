#pragma once

// The client's greeting (Greeting.h) on a connected blocking socket, for the programs that
// speak to the probe without TessikClient: tests and benchmarks.

#include "common/Result.h"
#include "companion/Greeting.h"

#include <boost/asio/ip/tcp.hpp>

#include <string_view>

namespace tessik::companion::greeting {

// Reads the probe's challenge and sends the hello that answers it (the proof of `greeting`'s
// secret); the hello sent. The probe's reply is left to the caller.
Result<RawCompanionMessage> sendHello(boost::asio::ip::tcp::socket& socket, ClientGreeting& greeting);

// The whole greeting: the hello, then the probe's proof, read and checked. The full sync is
// the next thing the socket delivers.
Result<void> greet(boost::asio::ip::tcp::socket& socket, std::string_view secret);

}  // namespace tessik::companion::greeting
