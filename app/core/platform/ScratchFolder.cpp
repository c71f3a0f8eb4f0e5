#include "core/platform/ScratchFolder.h"

#include "core/platform/AppPaths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "varnel-";
constexpr std::size_t kRandomLength = 6;  // mkdtemp's XXXXXX

// The process id in a scratch folder's name, or none for any other name.
std::optional<pid_t> ownerOf(std::string_view name) {
    if (!name.starts_with(kPrefix) || name.size() < kPrefix.size() + kRandomLength + 4) return std::nullopt;
    auto random = name.substr(name.size() - kRandomLength);
    if (!std::all_of(random.begin(), random.end(), [](unsigned char c) { return std::isalnum(c); })) return std::nullopt;
    auto rest = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kRandomLength);
    if (rest.empty() || rest.back() != '-') return std::nullopt;
    rest.remove_suffix(1);
    auto dash = rest.rfind('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    auto purpose = rest.substr(0, dash);
    if (!std::all_of(purpose.begin(), purpose.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; }))
        return std::nullopt;
    auto digits = rest.substr(dash + 1);
    pid_t pid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
    return pid;
}

bool isAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

ScratchFolder::ScratchFolder(const fs::path& base, std::string_view purpose) {
    AppPaths::makeAppFolder(base);
    std::string pattern =
        (base / (std::string(kPrefix) + std::string(purpose) + "-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) path_ = pattern;  // 0700
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::size_t removeLeftScratchFolders(const fs::path& base) {
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator entry(base, error), end; !error && entry != end; entry.increment(error)) {
        auto owner = ownerOf(entry->path().filename().string());
        if (!owner || *owner == ::getpid() || isAlive(*owner)) continue;
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        std::error_code ignored;
        if (fs::remove_all(entry->path(), ignored) > 0) ++removed;
    }
    return removed;
}

}  // namespace varnel
