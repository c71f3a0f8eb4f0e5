#include "core/platform/PrivateFile.h"

#include "common/Date.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace varnel {

PrivateFile::PrivateFile(const std::filesystem::path& path, Open mode) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (mode == Open::replacing) {
        // A new file, never a name someone else prepared.
        ::unlink(path.c_str());
        flags |= O_EXCL;
    } else {
        flags |= O_APPEND;
    }
    int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

PrivateFile::~PrivateFile() { close(); }

PrivateFile::PrivateFile(PrivateFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

PrivateFile& PrivateFile::operator=(PrivateFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void PrivateFile::write(std::string_view bytes) {
    while (fd_ >= 0 && !bytes.empty()) {
        auto written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PrivateFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void appendTraceLine(const std::filesystem::path& path, std::string_view text) {
    PrivateFile file(path, PrivateFile::Open::appending);
    std::string line = "[" + tessik::Date::now().toIso8601() + "] ";
    line.append(text);
    line.push_back('\n');
    file.write(line);
}

void replaceSymlink(const std::filesystem::path& link, const std::filesystem::path& target) {
    auto staging = link;
    staging += ".new-" + std::to_string(::getpid());
    std::error_code ignored;
    std::filesystem::remove(staging, ignored);
    std::filesystem::create_symlink(target, staging, ignored);
    if (ignored) return;
    std::filesystem::rename(staging, link, ignored);
    if (ignored) std::filesystem::remove(staging, ignored);
}

}  // namespace varnel
