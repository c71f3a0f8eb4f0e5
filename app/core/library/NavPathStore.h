#pragma once

// Routes between screens that the agent reported in "NAVIGATION_PATH:" blocks, kept per app
// and platform for seven days (at most 20) in <base>/<bundle>_<platform>.json, and offered
// back as a prompt section. Never throws or reports: an unusable file counts as empty.
//
// The identifier ("/" made "_") must be a safe file name (no "..", no leading dot) or
// nothing is saved or loaded; a file that cannot be read as a list of entries is moved
// aside before it is replaced; a stored route is cut to 2,000 characters.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

class NavPathStore {
public:
    static constexpr double kMaxAgeSeconds = 604'800;
    static constexpr std::size_t kMaxEntries = 20;
    static constexpr std::size_t kMaxPathCharacters = 2'000;
    static constexpr std::size_t kMaxFileBytes = 4'000'000;

    // ~/.varnel/nav-paths
    static std::filesystem::path defaultBaseDir();
    explicit NavPathStore(std::filesystem::path baseDir = defaultBaseDir());

    // The section listing the recent routes, or nothing.
    std::optional<std::string> loadPaths(const std::string& bundleId, const std::string& platform,
                                         double nowUnixSeconds) const;
    std::optional<std::string> loadPaths(const std::string& bundleId, const std::string& platform) const;
    // Merges the text's blocks into the app's file.
    void extractAndSaveFromText(const std::string& text, const std::string& bundleId, const std::string& platform,
                                double nowUnixSeconds) const;
    void extractAndSaveFromText(const std::string& text, const std::string& bundleId,
                                const std::string& platform) const;

    // The file of an app and platform; none when the identifier is no safe file name.
    std::optional<std::filesystem::path> fileFor(const std::string& bundleId, const std::string& platform) const;

    // The routes of the text's "NAVIGATION_PATH:" blocks, in order.
    static std::vector<std::string> extractBlocks(std::string_view text);

private:
    std::filesystem::path baseDir_;
};

}  // namespace varnel
