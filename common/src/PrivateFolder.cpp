/*
 * Makes and checks folders that belong to this user and that no one else may write to, and reads
 * and writes files with the same care. One test of owner and mode serves folders and files alike.
 * Making a folder checks it before and after creation, so a folder that was already there has to
 * pass too. Files are read through a descriptor that is checked once open, and written under a
 * temporary name before they take their own.
 */
#include "common/PrivateFolder.h"

#include "FileDescriptor.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessik {

namespace fs = std::filesystem;
using detail::FileDescriptor;

namespace {

Error failure(std::string message) { return Error{"private-folder", std::move(message)}; }

}  // namespace

// Gives the reason to refuse, or nothing when the owner and mode pass. Only write permission
// counts: a folder of mode 0755 passes, one of 0775 does not.
std::optional<std::string> distrust(const struct stat& info) {
    if (info.st_uid != ::geteuid()) return fmt::format("owned by user {}, not by this user", info.st_uid);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::string("writable by other users");
    return std::nullopt;
}

// False means that nothing is there yet, which makePrivateFolder takes as leave to create it; an
// error means that something is there but refused, or could not be looked at.
Result<bool> checkPrivateFolder(const fs::path& folder) {
    struct stat info {};
    // lstat looks at a symbolic link itself, so a link to a folder is refused as not a folder.
    if (::lstat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) return false;
        return failure(fmt::format("cannot read {}: {}", folder.string(), std::strerror(errno)));
    }
    if (!S_ISDIR(info.st_mode)) return failure(fmt::format("{} is not a folder", folder.string()));
    if (auto reason = distrust(info)) return failure(fmt::format("refusing the folder {}: {}", folder.string(), *reason));
    return true;
}

Result<void> makePrivateFolder(const fs::path& folder) {
    auto existing = checkPrivateFolder(folder);
    if (!existing) return existing.error();
    if (*existing) return {};
    std::error_code ignored;
    // A failure here needs no report of its own, because mkdir then fails and gives the reason.
    // Only the last folder gets mode 0700; its parents get the default one.
    fs::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return failure(fmt::format("cannot create {}: {}", folder.string(), std::strerror(errno)));
    // Made by someone else in the meantime: checked like any other.
    auto made = checkPrivateFolder(folder);
    if (!made) return made.error();
    return {};
}

fs::path privateFolderOrFresh(const fs::path& folder) {
    auto made = makePrivateFolder(folder);
    if (made) return folder;
    // mkdtemp writes the name it chose over the X's, so `pattern` holds the real path afterwards.
    std::string pattern = folder.string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "%s; cannot create a private folder beside it\n", made.error().message.c_str());
        return folder;
    }
    std::fprintf(stderr, "%s; using %s\n", made.error().message.c_str(), pattern.c_str());
    return pattern;
}

Result<std::string> readOwnFile(const fs::path& path, std::size_t maxBytes) {
    // O_NOFOLLOW refuses a link as the last part of the path. O_NONBLOCK keeps the open from
    // waiting for a writer when the path is a pipe, which the check for a plain file then turns
    // away.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno == ENOENT) return Error{"missing", fmt::format("{} does not exist", path.string())};
        return failure(fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
    }
    struct stat info {};
    // Asked of the open descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return failure(fmt::format("{} is not a plain file", path.string()));
    if (auto reason = distrust(info)) return failure(fmt::format("refusing {}: {}", path.string(), *reason));
    if (static_cast<std::size_t>(info.st_size) > maxBytes)
        return failure(fmt::format("{} is larger than {} bytes", path.string(), maxBytes));
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    // One read may return less than asked, hence the loop. A file that shrinks meanwhile gives a
    // shorter text, and one that grows is read only up to the size seen first.
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t got = ::read(file.get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return text;
}

Result<void> writePrivateFile(const fs::path& path, std::string_view text, Existing existing) {
    // In the same folder as the target, since link and rename do not work across file systems.
    std::string temporary = path.string() + ".tmp-XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return failure(fmt::format("cannot create a file beside {}: {}", path.string(), std::strerror(errno)));
    bool written = true;
    {
        FileDescriptor file(fd);
        ::fchmod(fd, 0600);
        std::size_t done = 0;
        while (written && done < text.size()) {
            ssize_t put = ::write(fd, text.data() + done, text.size() - done);
            if (put < 0 && errno == EINTR) continue;
            written = put > 0;
            if (written) done += static_cast<std::size_t>(put);
        }
        // The content is flushed before the file takes its final name, so that the name does not
        // lead to half-written text after a crash.
        written = written && ::fsync(fd) == 0;
    }
    if (written && existing == Existing::keep) {
        // link fails when the target exists, where rename would replace it, so checking and
        // creating are one step. The temporary name goes in either case.
        bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
        // Kept because unlink may overwrite errno.
        int saved = errno;
        ::unlink(temporary.c_str());
        if (linked) return {};
        if (saved == EEXIST) return Error{"exists", fmt::format("{} exists", path.string())};
        return failure(fmt::format("cannot write {}: {}", path.string(), std::strerror(saved)));
    }
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return failure(fmt::format("cannot write {}: {}", path.string(), std::strerror(saved)));
    }
    return {};
}

}  // namespace tessik
