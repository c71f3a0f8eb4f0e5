/*
 * Creates random secrets, checks their form, compares them and computes an HMAC-SHA-256 of a text
 * under one. Secrets and digests share one form, 32 bytes as 64 lowercase hex digits, so a digest
 * passes the form check too.
 */
#include "common/Secret.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace tessik::secret {

namespace {
constexpr std::size_t kBytes = 32;

std::string hexOf(const unsigned char* bytes, std::size_t size) {
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) text += fmt::format("{:02x}", bytes[i]);
    return text;
}

}  // namespace

std::optional<std::string> random() {
    std::array<unsigned char, kBytes> bytes{};
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // A short read counts as failure; otherwise the zeros left in the array would become part of
    // the secret.
    bool filled = ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!filled) return std::nullopt;
    return hexOf(bytes.data(), bytes.size());
}

bool looksLikeSecret(std::string_view text) {
    return text.size() == 2 * kBytes && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool matches(std::string_view shown, std::string_view expected) {
    // An empty expected value matches nothing, not even an empty shown one.
    if (expected.empty() || shown.size() != expected.size()) return false;
    unsigned char difference = 0;
    // Differences are gathered over the full length, without stopping at the first, so the time
    // taken does not tell how many leading characters agree.
    for (std::size_t i = 0; i < expected.size(); ++i) difference |= static_cast<unsigned char>(shown[i] ^ expected[i]);
    return difference == 0;
}

std::optional<std::string> keyedDigest(std::string_view secret, std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(text.data()),
             text.size(), digest.data(), &length) == nullptr)
        return std::nullopt;
    return hexOf(digest.data(), length);
}

}  // namespace tessik::secret
