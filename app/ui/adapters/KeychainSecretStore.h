#pragma once

// Secrets in the desktop's keychain (the secret service, through QtKeychain) where one
// runs; otherwise, or when it stops answering, in the 0600 file store given as fallback.
// A secret found only in the file is moved into the keychain when that works. Each call
// waits for the keychain (at most a few seconds), so it is made on the GUI thread only.

#include "core/platform/SecretStore.h"

#include <chrono>
#include <memory>

namespace varnel {

class KeychainSecretStore final : public SecretStore {
public:
    static constexpr char kService[] = "Varnel";

    // `useKeychain` false (no session bus, as under tests) keeps everything in the fallback.
    KeychainSecretStore(std::unique_ptr<SecretStore> fallback, bool useKeychain,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whether a desktop session bus is there to reach a keychain at all.
    static bool sessionBusPresent();

    std::optional<std::string> secret(const std::string& name) const override;
    tessik::Result<void> setSecret(const std::string& name, const std::string& value) override;
    void removeSecret(const std::string& name) override;

    bool usesKeychain() const { return useKeychain_; }

private:
    enum class Answer { ok, notFound, failed };
    Answer read(const std::string& name, std::string& value) const;
    Answer write(const std::string& name, const std::string& value) const;
    Answer erase(const std::string& name) const;

    std::unique_ptr<SecretStore> fallback_;
    mutable bool useKeychain_;
    std::chrono::milliseconds timeout_;
};

}  // namespace varnel
