#include "common/ApiToken.h"

#include "common/Paths.h"
#include "common/PrivateFolder.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessik::apitoken {

namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr std::string_view kScheme = "Bearer ";

bool isToken(std::string_view text) {
    return text.size() == 2 * kTokenBytes && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<std::string> randomToken() {
    std::array<unsigned char, kTokenBytes> bytes{};
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    bool filled = ::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!filled) return std::nullopt;
    std::string token;
    for (unsigned char byte : bytes) token += fmt::format("{:02x}", byte);
    return token;
}

}  // namespace

std::filesystem::path path(const std::filesystem::path& folder) { return folder / "http-api-token"; }
std::filesystem::path path() { return path(tmpDir()); }

std::optional<std::string> read() { return read(tmpDir()); }

std::optional<std::string> read(const std::filesystem::path& folder) {
    auto file = path(folder);
    auto text = readOwnFile(file, 4096);
    if (!text) return std::nullopt;
    // A token others may read is no longer the user's alone.
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return std::nullopt;
    std::string_view token = *text;
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.remove_suffix(1);
    if (!isToken(token)) return std::nullopt;
    return std::string(token);
}

Result<std::string> loadOrCreate() {
    if (auto existing = read()) return *existing;
    if (auto folder = makePrivateFolder(tmpDir()); !folder) return folder.error();
    auto token = randomToken();
    if (!token) return Error{"token", "no random bytes for the HTTP API's token"};
    // Instances starting together agree on the first token written.
    auto written = writePrivateFile(path(), *token + "\n", Existing::keep);
    if (!written && written.error().code == "exists") {
        if (auto first = read()) return *first;
        written = writePrivateFile(path(), *token + "\n");  // one that cannot be trusted is replaced
    }
    if (!written) return written.error();
    return *token;
}

bool authorizes(std::string_view header, std::string_view token) {
    // The scheme's name is case-insensitive.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (token.empty() || header.size() < kScheme.size() ||
        !std::equal(kScheme.begin(), kScheme.end(), header.begin(), [&](char a, char b) { return lower(a) == lower(b); }))
        return false;
    header.remove_prefix(kScheme.size());
    if (header.size() != token.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(header[i] ^ token[i]);
    return difference == 0;
}

std::string bearer(std::string_view token) { return std::string(kScheme) + std::string(token); }

}  // namespace tessik::apitoken
