#pragma once

// A folder of our own for files that live as long as one piece of work (the agent's system
// prompt, a captured frame, a download): made fresh and private (0700) in `base` (itself made
// 0700 when missing) as "varnel-<purpose>-<our process id>-XXXXXX" (mkdtemp never reuses or
// follows a name), and removed with everything in it when the object goes. A process killed
// before that leaves it behind; the next start removes those whose process has ended
// (removeLeftScratchFolders).

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace varnel {

class ScratchFolder {
public:
    // `purpose`: lower-case letters and "-".
    ScratchFolder(const std::filesystem::path& base, std::string_view purpose);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Removes the scratch folders in `base` (of this user, not links) whose process is no longer
// alive, so two Varnels never take each other's; the number removed.
std::size_t removeLeftScratchFolders(const std::filesystem::path& base);

}  // namespace varnel
