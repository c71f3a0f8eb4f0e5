#pragma once

// The greeting with which a client and the probe show each other that they hold the secret
// of the probe's discovery record (which only the user's own programs can read), without
// sending it: every account reaches loopback, and a tunnel's port may be held by anyone.
//
//   probe  -> client   "event.hello"     {"nonce": the probe's nonce}
//   client -> probe    "command.hello"   {"nonce": the client's nonce, "proof": the client's proof}
//   probe  -> client   "response.hello"  {"proof": the probe's proof}, then "sync.full"
//
// A nonce is 32 random bytes in 64 lowercase hexadecimal digits, new for each connection. A
// proof is the secret's keyed digest of the side's name and both nonces. Whoever listens
// learns nothing it can show again: the probe's next nonce differs, and a proof of one side
// is never one of the other. The probe reveals no proof before the client has shown its own.

#include "common/Result.h"
#include "companion/CompanionMessage.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessik::companion::greeting {

enum class Side : std::uint8_t { client, probe };

// The proof of `side` for these nonces; none when it cannot be computed.
std::optional<std::string> proofOf(Side side, std::string_view secret, std::string_view probeNonce,
                                   std::string_view clientNonce);

// The client's part, for one connection.
class ClientGreeting {
public:
    explicit ClientGreeting(std::string secret) : secret_(std::move(secret)) {}

    // The "command.hello" answering the payload of the probe's "event.hello"; an error when
    // that holds no nonce (the listener is no probe of ours).
    Result<RawCompanionMessage> answer(const Bytes& challenge);
    // Whether the payload of a "response.hello" proves the listener holds the secret.
    bool isProbe(const Bytes& reply) const;

private:
    std::string secret_;
    std::string probeNonce_;
    std::string clientNonce_;
};

// The probe's part, for one connection.
class ProbeGreeting {
public:
    // With an empty secret (no random bytes for it) nobody is admitted.
    explicit ProbeGreeting(std::string secret);

    // The "event.hello" the probe sends first.
    Result<CompanionMessage> challenge() const;
    // The "response.hello" to a hello that proves the secret; none for anything else.
    std::optional<CompanionMessage> admit(const CompanionMessage& hello) const;

private:
    std::string secret_;
    std::string nonce_;
};

}  // namespace tessik::companion::greeting
