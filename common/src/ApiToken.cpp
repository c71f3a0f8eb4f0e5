/*
 * Keeps the HTTP API's bearer token in a private file and decides whether a header shows it.
 * Loading settles on one token for all instances, renewing overwrites it, and AdmittedToken holds
 * a copy in memory that it refreshes from the file. The file has a single reader, which refuses
 * whatever is not private or not shaped like a secret.
 */
#include "common/ApiToken.h"

#include "common/Paths.h"
#include "common/PrivateFolder.h"
#include "common/Secret.h"

#include <algorithm>
#include <sys/stat.h>

namespace tessik::apitoken {

namespace {

constexpr std::string_view kScheme = "Bearer ";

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
    // lstat looks at the entry itself, not at a link's target. Mode 0600 passes; 0640 leaves a
    // group bit set and is refused.
    if (::lstat(file.c_str(), &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return std::nullopt;
    std::string_view token = *text;
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.remove_suffix(1);
    if (!secret::looksLikeSecret(token)) return std::nullopt;
    return std::string(token);
}

Result<std::string> loadOrCreate() {
    if (auto existing = read()) return *existing;
    if (auto folder = makePrivateFolder(tmpDir()); !folder) return folder.error();
    auto token = secret::random();
    if (!token) return Error{"token", "no random bytes for the HTTP API's token"};
    // Instances starting together agree on the first token written.
    auto written = writePrivateFile(path(), *token + "\n", Existing::keep);
    // The token made above is dropped if the file already there reads well. The second write,
    // without Existing::keep, comes only when read() refuses that file.
    if (!written && written.error().code == "exists") {
        if (auto first = read()) return *first;
        written = writePrivateFile(path(), *token + "\n");  // one that cannot be trusted is replaced
    }
    if (!written) return written.error();
    return *token;
}

Result<std::string> renew() {
    if (auto folder = makePrivateFolder(tmpDir()); !folder) return folder.error();
    auto token = secret::random();
    if (!token) return Error{"token", "no random bytes for the HTTP API's token"};
    if (auto written = writePrivateFile(path(), *token + "\n"); !written) return written.error();
    return *token;
}

bool authorizes(std::string_view header, std::string_view token) {
    // The scheme's name is case-insensitive.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (header.size() < kScheme.size() ||
        !std::equal(kScheme.begin(), kScheme.end(), header.begin(), [&](char a, char b) { return lower(a) == lower(b); }))
        return false;
    header.remove_prefix(kScheme.size());
    return secret::matches(header, token);
}

std::string bearer(std::string_view token) { return std::string(kScheme) + std::string(token); }

AdmittedToken::AdmittedToken(std::string token, std::optional<std::filesystem::path> folder)
    : token_(std::move(token)), folder_(std::move(folder)) {}

// The file is read only when a header fails against the copy held, so a matching request costs no
// disk access and a renewed token is taken up without a restart. The lock covers both the
// comparison and the replacement, as callers may share this object.
bool AdmittedToken::admits(std::string_view header) {
    std::lock_guard lock(mutex_);
    if (authorizes(header, token_)) return true;
    if (!folder_) return false;
    auto newer = read(*folder_);
    if (!newer || *newer == token_) return false;
    token_ = std::move(*newer);
    return authorizes(header, token_);
}

std::string AdmittedToken::current() const {
    std::lock_guard lock(mutex_);
    return token_;
}

}  // namespace tessik::apitoken
