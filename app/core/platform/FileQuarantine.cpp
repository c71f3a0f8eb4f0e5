/*
 * Gives files that could not be used a new name beside the original, by rename or by copy. Both
 * ways try numbered names until one is free and let the file system refuse a taken one, so two
 * processes cannot pick the same name between a check and a move. Only renames are recorded, in a
 * process-wide list behind a mutex, which filesSetAside() hands out for notices.
 */
#include "core/platform/FileQuarantine.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <mutex>

namespace varnel {

namespace {

constexpr int kMaxAttempts = 1000;

std::mutex& setAsideLock() {
    static std::mutex lock;
    return lock;
}

std::vector<SetAsideFile>& setAsideList() {
    static std::vector<SetAsideFile> list;
    return list;
}

}  // namespace

// At second 100, "a.json" gives "a.corrupted-100.json" for attempt 0 and "a.corrupted-100-2.json"
// for attempt 1.
std::filesystem::path quarantinePath(const std::filesystem::path& file, int attempt) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    auto name = file.stem().string() + ".corrupted-" + std::to_string(seconds) +
                (attempt > 0 ? "-" + std::to_string(attempt + 1) : "") + file.extension().string();
    return file.parent_path() / name;
}

std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file, std::string inItsPlace) {
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        auto aside = quarantinePath(file, attempt);
        // Never over an earlier copy.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            std::lock_guard guard(setAsideLock());
            setAsideList().push_back({file, aside, std::move(inItsPlace)});
            return aside;
        }
        // Only a taken name is worth another attempt; a missing file or a refused permission would
        // fail the same way each time.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> copyAside(const std::filesystem::path& file) {
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        auto aside = quarantinePath(file, attempt);
        std::error_code error;
        // Without overwrite_existing the copy fails rather than replace an earlier one.
        if (std::filesystem::copy_file(file, aside, error)) return aside;
        if (error != std::errc::file_exists) return std::nullopt;
    }
    return std::nullopt;
}

// Returns a copy made under the lock, so the caller can walk it while other threads add to the
// list.
std::vector<SetAsideFile> filesSetAside() {
    std::lock_guard guard(setAsideLock());
    return setAsideList();
}

std::string setAsideNotice(const SetAsideFile& setAside) {
    return setAside.file.filename().string() + " could not be read; it was set aside as " + setAside.aside.string() +
           (setAside.inItsPlace.empty() ? ". Varnel started without it." : ". Varnel started with " + setAside.inItsPlace + " instead.");
}

}  // namespace varnel
