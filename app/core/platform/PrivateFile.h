#pragma once

// Files the application writes into the shared temporary folder (session logs, traces).
// Others can create names there, so a file is opened without following a link, must be
// a regular file, and is made readable by its owner only (0600).

#include <filesystem>
#include <string_view>

namespace varnel {

class PrivateFile {
public:
    enum class Open { replacing, appending };
    // An invalid file (every write a no-op) when the path cannot be opened safely.
    PrivateFile(const std::filesystem::path& path, Open mode);
    ~PrivateFile();
    PrivateFile(PrivateFile&& other) noexcept;
    PrivateFile& operator=(PrivateFile&& other) noexcept;
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Writes all of `bytes`; errors are ignored.
    void write(std::string_view bytes);
    void close();

private:
    int fd_ = -1;
};

// Appends one line to a trace file: "[<ISO 8601 time>] ", `text` and a line feed.
void appendTraceLine(const std::filesystem::path& path, std::string_view text);

// Points the link `link` at `target`, replacing the old link in one rename.
void replaceSymlink(const std::filesystem::path& link, const std::filesystem::path& target);

}  // namespace varnel
