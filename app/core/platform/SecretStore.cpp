#include "core/platform/SecretStore.h"

#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/ConsoleLine.h"
#include "core/platform/FileQuarantine.h"

#include "common/JsonCoding.h"

#include <iostream>

namespace varnel {

namespace {
constexpr std::size_t kMaxSecretsFileBytes = 1024 * 1024;
}

std::optional<std::string> MemorySecretStore::secret(const std::string& name) const {
    auto found = secrets_.find(name);
    if (found == secrets_.end()) return std::nullopt;
    return found->second;
}

std::filesystem::path FileSecretStore::defaultLocation() { return AppPaths::configDir() / "secrets.json"; }

FileSecretStore::FileSecretStore(std::filesystem::path file) : file_(std::move(file)) {
    auto content = readWholeFile(file_, kMaxSecretsFileBytes);
    if (!content) {
        if (content.error().code != "missing") writable_ = content.error().code != "read" && moveAside(file_).has_value();
        return;
    }
    auto json = tessik::json::parse(*content);
    if (!json || !json->is_object()) {
        writable_ = moveAside(file_).has_value();
        return;
    }
    for (const auto& [name, value] : json->items())
        if (value.is_string()) (void)memory_.setSecret(name, value.get<std::string>());
}

std::optional<std::string> FileSecretStore::secret(const std::string& name) const { return memory_.secret(name); }

tessik::Result<void> FileSecretStore::setSecret(const std::string& name, const std::string& value) {
    (void)memory_.setSecret(name, value);
    return save();
}

void FileSecretStore::removeSecret(const std::string& name) {
    if (!memory_.secret(name)) return;
    memory_.removeSecret(name);
    (void)save();
}

tessik::Result<void> FileSecretStore::save() {
    tessik::Result<void> saved = tessik::Error{"write", "the file there could not be read nor set aside"};
    if (writable_) {
        tessik::json::Json root = tessik::json::Json::object();
        for (const auto& [name, value] : memory_.secrets()) root[name] = value;
        AppPaths::makeAppFolder(file_.parent_path());
        saved = writeFileAtomically(
            file_, root.dump(2, ' ', false, tessik::json::Json::error_handler_t::replace) + "\n", 0600);
    }
    // Said as the settings say theirs: the key the user just entered is gone at the next start.
    if (!saved && !saveFailing_)
        printLine(std::cerr, "[Varnel] \u26A0\uFE0F Failed to save secrets to ", file_.string(), ": ",
                  saved.error().message);
    saveFailing_ = !saved;
    if (!saved) return tessik::Error{saved.error().code, file_.string() + ": " + saved.error().message};
    return {};
}

}  // namespace varnel
