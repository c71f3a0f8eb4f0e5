#pragma once

// Where secrets (the API key) live, never in the settings file. The application uses the
// desktop keychain from app/ui where a secret service runs; FileSecretStore is the
// fallback, a file only its owner can read.

#include "common/Result.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace varnel {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::optional<std::string> secret(const std::string& name) const = 0;
    // An Error (saying why) when the store could not keep the value beyond this process.
    virtual tessik::Result<void> setSecret(const std::string& name, const std::string& value) = 0;
    virtual void removeSecret(const std::string& name) = 0;
};

class MemorySecretStore final : public SecretStore {
public:
    std::optional<std::string> secret(const std::string& name) const override;
    tessik::Result<void> setSecret(const std::string& name, const std::string& value) override {
        secrets_[name] = value;
        return {};
    }
    void removeSecret(const std::string& name) override { secrets_.erase(name); }
    const std::map<std::string, std::string>& secrets() const { return secrets_; }

private:
    std::map<std::string, std::string> secrets_;
};

// A JSON object of names to values in a 0600 file, rewritten atomically on each change. A
// file that cannot be read as such is moved aside; a save that fails says so on standard
// error (once until a save succeeds again).
class FileSecretStore final : public SecretStore {
public:
    // The secrets file under AppPaths::configDir().
    static std::filesystem::path defaultLocation();
    explicit FileSecretStore(std::filesystem::path file);

    std::optional<std::string> secret(const std::string& name) const override;
    tessik::Result<void> setSecret(const std::string& name, const std::string& value) override;
    void removeSecret(const std::string& name) override;

private:
    tessik::Result<void> save();

    std::filesystem::path file_;
    MemorySecretStore memory_;
    bool writable_ = true;
    bool saveFailing_ = false;  // told once until a save succeeds
};

}  // namespace varnel
