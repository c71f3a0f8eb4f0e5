/*
 * Lets a client and a probe show each other that they hold the same secret, sending only nonces
 * and digests. The probe's challenge carries its nonce; answer returns the client's nonce with a
 * proof, admit checks that proof and replies with the probe's own, and isProbe checks the reply.
 * Each proof is a digest keyed by the secret over both nonces. On the client, answer has to run
 * before isProbe, because it stores the two nonces that isProbe uses.
 */
#include "companion/Greeting.h"

#include "common/Secret.h"
#include "companion/models/ProbeCommands.h"

namespace tessik::companion::greeting {

namespace {

// The side's name is part of the digested text, so the two sides' proofs differ for the same
// nonces and a client's proof cannot simply be returned as the probe's.
std::string_view nameOf(Side side) { return side == Side::client ? "tessik-client" : "tessik-probe"; }

bool proves(std::string_view shown, Side side, std::string_view secret, std::string_view probeNonce,
            std::string_view clientNonce) {
    // Checking the form of both nonces here upholds what proofOf relies on when it joins them with
    // line breaks.
    if (secret.empty() || !secret::looksLikeSecret(probeNonce) || !secret::looksLikeSecret(clientNonce)) return false;
    auto expected = proofOf(side, secret, probeNonce, clientNonce);
    return expected && secret::matches(shown, *expected);
}

std::string_view textOf(const Bytes& bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

}  // namespace

std::optional<std::string> proofOf(Side side, std::string_view secret, std::string_view probeNonce,
                                   std::string_view clientNonce) {
    // Both nonces have one fixed form, so the joined text is never ambiguous.
    std::string text(nameOf(side));
    // Both sides must keep this order, probe nonce before client nonce, or their digests would not
    // match.
    text.append("\n").append(probeNonce).append("\n").append(clientNonce);
    return secret::keyedDigest(secret, text);
}

Result<RawCompanionMessage> ClientGreeting::answer(const Bytes& challenge) {
    if (secret_.empty()) return Error{"greeting", "there is no secret of the app's probe to prove"};
    auto decoded = json::decodeText<HelloChallenge>(textOf(challenge));
    if (!decoded || !secret::looksLikeSecret(decoded->nonce)) return Error{"greeting", "the listener sent no challenge"};
    auto nonce = secret::random();
    if (!nonce) return Error{"greeting", "no random bytes for a nonce"};
    // Stored for isProbe, which must compute over the same pair; another call to answer replaces
    // both, and a reply to the earlier one then no longer matches.
    probeNonce_ = decoded->nonce;
    clientNonce_ = *nonce;
    auto proof = proofOf(Side::client, secret_, probeNonce_, clientNonce_);
    if (!proof) return Error{"greeting", "the proof could not be computed"};
    auto text = json::encodeText(HelloCommand{clientNonce_, *proof});
    if (!text) return text.error();
    return RawCompanionMessage{std::string(rawValue(CompanionMessageType::commandHello)), bytesFromString(*text), Date::now(),
                               std::nullopt};
}

bool ClientGreeting::isProbe(const Bytes& reply) const {
    auto decoded = json::decodeText<HelloReply>(textOf(reply));
    return decoded && proves(decoded->proof, Side::probe, secret_, probeNonce_, clientNonce_);
}

// The nonce is drawn once per object, so challenge and admit work with the same one. A proof made
// for another object's nonce does not match here.
ProbeGreeting::ProbeGreeting(std::string secret) : secret_(std::move(secret)), nonce_(secret::random().value_or("")) {}

Result<CompanionMessage> ProbeGreeting::challenge() const {
    return CompanionMessage::make(CompanionMessageType::eventHello, HelloChallenge{nonce_});
}

std::optional<CompanionMessage> ProbeGreeting::admit(const CompanionMessage& hello) const {
    // A wrong message type, an unreadable payload and a wrong proof all give nullopt, so the
    // caller learns only that the hello was not admitted.
    if (hello.type != CompanionMessageType::commandHello) return std::nullopt;
    auto decoded = hello.decodePayload<HelloCommand>();
    if (!decoded || !proves(decoded->proof, Side::client, secret_, nonce_, decoded->nonce)) return std::nullopt;
    auto proof = proofOf(Side::probe, secret_, nonce_, decoded->nonce);
    if (!proof) return std::nullopt;
    auto reply = CompanionMessage::make(CompanionMessageType::responseHello, HelloReply{*proof});
    if (!reply) return std::nullopt;
    return std::move(*reply);
}

}  // namespace tessik::companion::greeting
