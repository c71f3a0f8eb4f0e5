#pragma once

// The AUTO-TEST plan written from a project's uncommitted changes: the changed files by
// category, the diff of the source and layout files, and the last commit message.
//
// git runs as argument vectors (no shell) with hooks, the file-system monitor, external
// diff programs, text conversion and clean/smudge filters off and the system config
// ignored, so a repository's own config cannot run anything. A git failure is an Error,
// never mistaken for "no changes".

#include "common/Result.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::GitWatcher {

// The categories, in the order the prompt lists them.
inline constexpr std::array<std::string_view, 5> kCategories{"UI", "Logic", "Data", "Model", "Other"};

// The diff is cut to this many lines, then to kMaxDiffCharacters characters.
inline constexpr std::size_t kMaxDiffLines = 500;
inline constexpr std::size_t kMaxDiffCharacters = 3000;

// Error codes of a git that could not tell what changed; the message is the user's text.
inline constexpr std::string_view kNoFolder = "no-folder";
inline constexpr std::string_view kNotARepository = "not-a-repository";
inline constexpr std::string_view kGitMissing = "git-missing";
inline constexpr std::string_view kTimedOut = "timed-out";
inline constexpr std::string_view kGitFailed = "git-failed";

struct Options {
    // The git program: a name looked up in PATH, or a path.
    std::string git = "git";
    // For each git command.
    std::chrono::milliseconds timeout{15000};
};

// The prompt; nothing when the working copy has no change (tracked or untracked).
tessik::Result<std::optional<std::string>> generateTestPrompt(const std::string& projectPath,
                                                              const Options& options = {});

// The changed paths relative to the repository root: tracked changes against the last
// commit (or against nothing in a repository without commits) in git's order, then the
// untracked files that are not ignored.
tessik::Result<std::vector<std::string>> getChangedFiles(const std::string& projectPath,
                                                         const Options& options = {});

// One of kCategories, from the file name's and the path's keywords.
std::string_view categorizeFile(std::string_view path);

// The prompt from its parts; `diff` is already cut to kMaxDiffLines lines.
std::string buildTestPrompt(const std::vector<std::string>& changedFiles, std::string_view diff,
                            std::string_view commitMessage);

}  // namespace varnel::GitWatcher
