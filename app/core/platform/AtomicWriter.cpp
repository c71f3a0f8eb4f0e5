#include "core/platform/AtomicWriter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

using tessik::Error;

namespace {

// Makes each missing folder of `folder`, outermost first, readable by the user alone.
void createPrivateFolders(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || std::filesystem::exists(folder, error)) return;
    createPrivateFolders(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

// A temporary being written is held by its writer's lock from its creation to its rename, so
// another program's start-up clean-up leaves it alone. The writer keeps the lock on a
// descriptor of its own, as closing the written one would release it before the rename.
// -1 when the file was removed before the lock was taken (by a clean-up in between).
int holdTemporary(const std::string& temporary) {
    int hold = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (hold < 0) return -1;
    struct stat status {};
    if (::flock(hold, LOCK_EX) != 0 || ::fstat(hold, &status) != 0 || status.st_nlink == 0) {
        ::close(hold);
        return -1;
    }
    return hold;
}

}  // namespace

tessik::Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                                         WriteDurability durability) {
    if (path.has_parent_path()) createPrivateFolders(path.parent_path());
    // A clean-up may remove a temporary in the moment between its making and its lock; each
    // try takes a new name. On a loaded machine a clean-up in a loop won three tries in a row.
    constexpr int kAttempts = 100;
    std::string temporary;
    int fd = -1;
    int hold = -1;
    for (int attempt = 0; attempt < kAttempts && hold < 0; ++attempt) {
        if (fd >= 0) ::close(fd);
        temporary = path.string() + ".tmp-XXXXXX";
        fd = ::mkstemp(temporary.data());
        if (fd < 0) return Error{"write", std::strerror(errno)};
        hold = holdTemporary(temporary);
    }
    if (hold < 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Error{"write", "the temporary file was removed while it was being made"};
    }
    struct Release {
        int fd;
        ~Release() { ::close(fd); }
    } release{hold};
    auto fail = [&](int code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Error{"write", std::strerror(code)};
    };
    if (::fchmod(fd, mode) != 0) return fail(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    if (durability == WriteDurability::synced && ::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        ::unlink(temporary.c_str());
        return Error{"write", std::strerror(errno)};
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return Error{"write", std::strerror(code)};
    }
    return {};
}

tessik::Result<void> rewriteFileInPlace(const std::filesystem::path& path, std::string_view bytes, unsigned newMode) {
    constexpr int kMaxLinks = 40;  // as the kernel's own limit
    std::filesystem::path target = path;
    std::error_code error;
    for (int hops = 0; std::filesystem::is_symlink(target, error); ++hops) {
        if (hops == kMaxLinks) return Error{"write", std::strerror(ELOOP)};
        auto next = std::filesystem::read_symlink(target, error);
        if (error) return Error{"write", error.message()};
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    struct stat status {};
    unsigned mode = ::stat(target.c_str(), &status) == 0 ? (status.st_mode & 07777) : newMode;
    return writeFileAtomically(target, bytes, mode);
}

namespace {

// mkstemp's six characters after ".tmp-".
bool isTemporaryName(const std::string& name) {
    constexpr std::string_view kMark = ".tmp-";
    constexpr std::size_t kUnique = 6;
    if (name.size() <= kMark.size() + kUnique) return false;
    std::string_view tail(name);
    tail.remove_prefix(name.size() - kMark.size() - kUnique);
    if (!tail.starts_with(kMark)) return false;
    tail.remove_prefix(kMark.size());
    return std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Removes the temporary at `path` (seen as `seen`) unless a writer still holds it: a save
// under way in another process, which a start-up must not cut short.
bool removeUnheldTemporary(const std::filesystem::path& path, const struct stat& seen) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat opened {};
    bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_ino == seen.st_ino &&
                   opened.st_dev == seen.st_dev && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

std::size_t removeLeftTemporaries(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        struct stat info {};
        if (::lstat(entries->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() ||
            !isTemporaryName(entries->path().filename().string()))
            continue;
        if (removeUnheldTemporary(entries->path(), info)) ++removed;
    }
    return removed;
}

tessik::Result<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error{errno == ENOENT ? "missing" : "read", std::strerror(errno)};
    std::string content;
    char buffer[65536];
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            return Error{"read", std::strerror(code)};
        }
        if (count == 0) break;
        if (content.size() + static_cast<std::size_t>(count) > maxBytes) {
            ::close(fd);
            return Error{"too-large", path.string() + " is larger than " + std::to_string(maxBytes) + " bytes"};
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return content;
}

}  // namespace varnel
