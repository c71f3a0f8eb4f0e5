#include "common/Secret.h"

#include <fmt/format.h>

#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace tessik::secret {

namespace {
constexpr std::size_t kBytes = 32;
}  // namespace

std::optional<std::string> random() {
    std::array<unsigned char, kBytes> bytes{};
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    bool filled = ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!filled) return std::nullopt;
    std::string text;
    for (unsigned char byte : bytes) text += fmt::format("{:02x}", byte);
    return text;
}

bool looksLikeSecret(std::string_view text) {
    return text.size() == 2 * kBytes && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool matches(std::string_view shown, std::string_view expected) {
    if (expected.empty() || shown.size() != expected.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) difference |= static_cast<unsigned char>(shown[i] ^ expected[i]);
    return difference == 0;
}

}  // namespace tessik::secret
