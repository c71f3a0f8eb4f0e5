/*
 * Feeds a file through OpenSSL's digest in 64 KiB pieces, so its size does not matter to memory
 * use, and spells the result as hex.
 */
#include "core/platform/FileDigest.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

namespace varnel {

std::optional<std::string> sha256Hex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    char buffer[64 * 1024];
    // The last, short read fails but still delivers bytes, hence gcount: 100000 bytes come as
    // 65536, then 34464.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(in.gcount()));
    // Reaching the end sets the fail bit too; only the bad bit tells a read error.
    if (in.bad()) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0xF]);
    }
    return text;
}

}  // namespace varnel
