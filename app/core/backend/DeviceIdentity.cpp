/*
 * Gives the machine one lasting identifier text, from a machine id file when it can be read and
 * from the defaults store otherwise. source() does the reading and, when neither place has a
 * value, the one write to the store; identifier() then hashes the machine id or passes the stored
 * text through. resolve() runs the two in that order.
 */
#include "core/backend/DeviceIdentity.h"

#include "core/platform/AtomicWriter.h"
#include "common/Text.h"

#include "common/Uuid.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace varnel::DeviceIdentity {

namespace {
// Fixed for the application, so the same machine always gives the same identifier.
constexpr std::string_view kHashPrefix = "com.varnel.device-id:";
}  // namespace

std::string hashedMachineId(std::string_view machineId) {
    std::string input(kHashPrefix);
    input += machineId;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr);
    // SHA-256 gives 32 bytes; the first 16 make the UUID and the rest are dropped.
    std::array<std::uint8_t, 16> bytes{};
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
    return tessik::Uuid(bytes).toString();
}

std::optional<std::string> readMachineId(const std::filesystem::path& file) {
    auto text = readWholeFile(file, 1024);
    if (!text) return std::nullopt;
    auto id = tessik::trimmed(*text);
    // The unsigned char parameter keeps isxdigit defined for bytes from 0x80 up.
    if (id.size() != 32 || !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return std::nullopt;
    return id;
}

Source source(DefaultsStore& defaults, const std::filesystem::path& machineIdFile) {
    if (auto machineId = readMachineId(machineIdFile)) return {std::move(machineId), {}};
    // An empty stored text counts as none and is replaced below.
    if (auto stored = defaults.text(kStoredKey); stored && !stored->empty()) return {std::nullopt, *stored};
    auto fresh = tessik::Uuid::random().toString();
    defaults.set(kStoredKey, fresh);
    return {std::nullopt, fresh};
}

std::string identifier(const Source& source) {
    return source.machineId ? hashedMachineId(*source.machineId) : source.stored;
}

std::string resolve(DefaultsStore& defaults, const std::filesystem::path& machineIdFile) {
    return identifier(source(defaults, machineIdFile));
}

}  // namespace varnel::DeviceIdentity
