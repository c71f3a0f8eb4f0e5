/*
 * Asks git for the uncommitted changes of a project folder and turns them into a test prompt for
 * an agent. The two functions that take a project path open a Repository first, which checks the
 * folder, settles what to diff against and empties the configured filters; the listing and the
 * diff then build on that state. Short answers are read whole through output(), while diffs go
 * through firstLines(), which stops git at a line limit. Failures travel up as Error values,
 * except that an untracked file whose own diff fails is left out.
 */
#include "core/agent/GitWatcher.h"

#include "common/Characters.h"
#include "common/Process.h"
#include "common/Text.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace varnel::GitWatcher {
namespace {

using std::chrono::milliseconds;
using tessik::Error;
using tessik::Result;

// Used twice, as patterns such as "*.swift" for git and as suffixes for untracked files, so both
// halves of the diff cover the same kinds of file.
constexpr std::array<std::string_view, 6> kDiffExtensions{".swift", ".kt", ".java", ".xml", ".storyboard", ".xib"};

constexpr std::string_view kIntroduction =
    "\n\n"
    "You are testing uncommitted code changes. Read the diff below, understand what was changed FROM A USER'S "
    "PERSPECTIVE, then test the affected features as a real user would.\n"
    "\n"
    "DO NOT test files or classes \u2014 test USER FLOWS:\n"
    "- If a UI screen changed \u2192 navigate to it, verify it looks correct, tap buttons, check interactions\n"
    "- If an API/network layer changed \u2192 trigger the feature that calls it, verify the response shows "
    "correctly in the UI\n"
    "- If a dialog/popup changed \u2192 trigger the action that shows it, verify it appears and works\n"
    "- If something was removed \u2192 verify the app still works without it (no crashes, no broken navigation)\n"
    "- If visibility/access changed (private\u2192internal) \u2192 test the feature that now uses it from the new "
    "location\n"
    "\n"
    "Changed files:\n";

// Starts by closing the code fence that buildTestPrompt opens before the diff, so the two must
// change together.
constexpr std::string_view kClosing =
    "\n"
    "```\n"
    "\n"
    "YOUR JOB:\n"
    "1. Read the diff above. Understand what changed and WHY (feature? bugfix? refactor?).\n"
    "2. Figure out which screens/flows are affected.\n"
    "3. Navigate to those screens and test them as a real user would.\n"
    "4. Check for regressions \u2014 did the change break anything nearby?\n"
    "5. Report pass/fail per user flow, not per file.";

std::string lowercasedAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return lower;
}

std::string_view fileName(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [text](std::string_view word) { return text.find(word) != text.npos; });
}

// Git's -z output ends each entry with a NUL, so names with spaces or line feeds stay whole and
// unquoted. Empty entries are skipped, and a last entry without its NUL is kept.
std::vector<std::string> splitAtNul(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        auto end = text.find('\0');
        if (end != 0) parts.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

// Trimming comes first, so leading blank lines do not make the result empty; text without a line
// feed is taken whole, up to 200 characters.
std::string firstLine(std::string_view text) {
    auto line = tessik::trimmed(text);
    return tessik::firstCharacters(line.substr(0, line.find('\n')), 200);
}

// One working copy as git sees it, and the switches that keep its config from running
// programs of its own.
class Repository {
public:
    static Result<Repository> open(const std::string& folder, const Options& options);

    // The command's whole output; an Error when it could not run or ended non-zero.
    Result<std::string> output(const std::vector<std::string>& arguments) const;
    // At most `maxLines` lines of the command's output: stops the command once it has
    // given them, so a huge diff costs no more than its first lines. `folder` runs it there.
    Result<std::vector<std::string>> firstLines(const std::vector<std::string>& arguments, std::size_t maxLines,
                                                const std::string& folder) const;

    // What the changes are measured against: the last commit, or the empty tree.
    const std::string& base() const { return base_; }
    bool hasCommits() const { return hasCommits_; }
    const std::string& topLevel() const { return topLevel_; }
    const std::string& folder() const { return folder_; }

private:
    Repository(std::string folder, const Options& options) : folder_(std::move(folder)), options_(options) {}
    tessik::ProcessRequest request(const std::vector<std::string>& arguments, const std::string& folder) const;
    Result<tessik::ProcessResult> run(const std::vector<std::string>& arguments) const;
    Error failure(const tessik::ProcessResult& result) const;
    Result<void> disableFilters();

    std::string folder_;
    Options options_;
    std::string topLevel_;
    std::string base_ = "HEAD";
    bool hasCommits_ = true;
    std::vector<std::string> overrides_;
};

Error gitMissing() {
    return {std::string(kGitMissing), "git was not found. Install git or the Xcode command-line tools."};
}

// Rounds up to whole seconds, so a limit of 1500 ms reads as "2 seconds." and 1000 ms as "1
// second."
Error timedOut(milliseconds limit) {
    auto seconds = (limit.count() + 999) / 1000;
    return {std::string(kTimedOut), "git did not answer within " + std::to_string(seconds) +
                                        (seconds == 1 ? " second." : " seconds.")};
}

// Global switches have to stand before git's subcommand, so the fixed ones and the filter
// overrides come first and the caller's arguments last. An inherited GIT_DIR or GIT_WORK_TREE
// would take precedence over the repository git finds from -C, hence their entries in the
// environment below.
tessik::ProcessRequest Repository::request(const std::vector<std::string>& arguments, const std::string& folder) const {
    tessik::ProcessRequest request;
    request.arguments = {options_.git, "-C", folder, "-c", "core.hooksPath=/dev/null", "-c", "core.fsmonitor=false",
                         "-c", "log.showSignature=false"};
    request.arguments.insert(request.arguments.end(), overrides_.begin(), overrides_.end());
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    // No system config, no index refresh written back (and so no index hooks), no prompts;
    // messages in English so failures read the same everywhere.
    request.environment = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_OPTIONAL_LOCKS", "0"},
                           {"GIT_TERMINAL_PROMPT", "0"}, {"LC_ALL", "C"},
                           {"GIT_EXTERNAL_DIFF", std::nullopt}, {"GIT_DIR", std::nullopt},
                           {"GIT_WORK_TREE", std::nullopt}, {"GIT_INDEX_FILE", std::nullopt}};
    // These two limits serve run() alone; firstLines() takes over only the arguments and the
    // environment and does its own timing.
    request.timeout = options_.timeout;
    request.killGrace = milliseconds(500);
    return request;
}

// Only a failed start or a timeout is an Error here. A non-zero exit is returned as a result,
// because open() and disableFilters() read status 1 as an answer.
Result<tessik::ProcessResult> Repository::run(const std::vector<std::string>& arguments) const {
    auto result = tessik::runProcess(request(arguments, folder_));
    if (!result) {
        if (result.error().code == "not-found") return gitMissing();
        return Error{std::string(kGitFailed), "git could not be started: " + result.error().message};
    }
    if (result->timedOut) return timedOut(options_.timeout);
    return result;
}

Error Repository::failure(const tessik::ProcessResult& result) const {
    auto reason = firstLine(result.standardError);
    if (reason.empty()) reason = "exit status " + std::to_string(result.exitStatus.value_or(-1));
    return {std::string(kGitFailed), "git failed: " + reason};
}

Result<std::string> Repository::output(const std::vector<std::string>& arguments) const {
    auto result = run(arguments);
    if (!result) return result.error();
    if (!result->succeeded()) return failure(*result);
    return std::move(result->standardOutput);
}

Result<Repository> Repository::open(const std::string& folder, const Options& options) {
    std::error_code ignored;
    if (folder.empty() || !std::filesystem::is_directory(folder, ignored))
        return Error{std::string(kNoFolder), "The project folder does not exist: " + folder};
    Repository repository(folder, options);
    Error notARepository{std::string(kNotARepository), "The project folder is not a git repository: " + folder};

    auto where = repository.run({"rev-parse", "--is-inside-work-tree", "--show-toplevel"});
    if (!where) return where.error();
    if (!where->succeeded()) {
        // Outside any repository, or inside one without a working copy (a bare one, .git).
        if (where->standardError.find("not a git repository") != std::string::npos ||
            where->standardOutput.starts_with("false"))
            return notARepository;
        return repository.failure(*where);
    }
    auto answer = where->standardOutput;
    auto lineEnd = answer.find('\n');
    // "true" on the first line and a line end after it are both needed: an answer of "true" and
    // then "/work/app" makes /work/app the top level.
    if (answer.substr(0, lineEnd) != "true" || lineEnd == std::string::npos) return notARepository;
    repository.topLevel_ = tessik::trimmed(answer.substr(lineEnd + 1));

    auto head = repository.run({"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});
    if (!head) return head.error();
    if (head->exitStatus == 1) {
        // No commit yet: every tracked file is new, measured against the empty tree.
        repository.hasCommits_ = false;
        // Has git compute the id of a tree with no entries, so it matches the repository's own
        // hash format.
        auto emptyTree = repository.output({"hash-object", "-t", "tree", "/dev/null"});
        if (!emptyTree) return emptyTree.error();
        repository.base_ = tessik::trimmed(*emptyTree);
    } else if (!head->succeeded()) {
        return repository.failure(*head);
    }
    // Has to come before any command that reads working files for a diff, since the overrides take
    // effect only in requests made after this.
    if (auto disabled = repository.disableFilters(); !disabled) return disabled.error();
    return repository;
}

// Clean and smudge filters are programs named in the repository's config that git would
// run on the files it diffs; each one named there is emptied for our commands.
Result<void> Repository::disableFilters() {
    auto result = run({"config", "-z", "--name-only", "--get-regexp", "^filter\\."});
    if (!result) return result.error();
    if (result->exitStatus == 1) return {};  // none configured
    if (!result->succeeded()) return failure(*result);
    std::set<std::string> drivers;
    for (const auto& key : splitAtNul(result->standardOutput)) {
        // A driver's name may hold dots itself, so it is what lies between "filter." (7
        // characters) and the last dot: in "filter.lfs.clean" the last dot is at index 10, which
        // leaves 3 characters, "lfs". A last dot at 7 or before means there is no name.
        auto lastDot = key.rfind('.');
        if (lastDot == std::string::npos || lastDot <= 7) continue;
        drivers.insert(key.substr(7, lastDot - 7));
    }
    for (const auto& driver : drivers) {
        // The required setting has to go too: git treats a required filter without a command as an
        // error, so emptying the commands alone could make the diff fail.
        for (std::string_view setting : {"clean=", "smudge=", "process=", "required=false"}) {
            overrides_.push_back("-c");
            overrides_.push_back("filter." + driver + "." + std::string(setting));
        }
    }
    return {};
}

Result<std::vector<std::string>> Repository::firstLines(const std::vector<std::string>& arguments,
                                                        std::size_t maxLines, const std::string& folder) const {
    // Shared between the reader, which calls onOutputLine, and the waiting loop below. Being
    // declared before the child, it is destroyed after it, so the callback's reference holds even
    // on an early return.
    struct Collected {
        std::mutex mutex;
        std::vector<std::string> lines;
        std::atomic<bool> full = false;
    } collected;
    auto base = request(arguments, folder);
    tessik::ChildProcessRequest childRequest;
    childRequest.arguments = std::move(base.arguments);
    childRequest.environment = std::move(base.environment);
    childRequest.maxLineBytes = 1024 * 1024;
    childRequest.onOutputLine = [&collected, maxLines](std::string_view line) {
        std::lock_guard lock(collected.mutex);
        // Lines past the limit are dropped, since git may go on writing until the loop below
        // notices the flag, which it looks at about every 20 ms.
        if (collected.lines.size() < maxLines) collected.lines.emplace_back(line);
        if (collected.lines.size() >= maxLines) collected.full = true;
    };
    auto child = tessik::ChildProcess::start(std::move(childRequest));
    if (!child) {
        if (child.error().code == "not-found") return gitMissing();
        return Error{std::string(kGitFailed), "git could not be started: " + child.error().message};
    }
    auto deadline = std::chrono::steady_clock::now() + options_.timeout;
    bool cut = false;
    while (!(*child)->wait(milliseconds(20))) {
        if (collected.full) {
            (*child)->terminate(milliseconds(500));
            cut = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            (*child)->terminate(milliseconds(500));
            return timedOut(options_.timeout);
        }
    }
    auto exitStatus = (*child)->exitStatus();
    child->reset();  // joins the reader, so every line is in
    // `diff --no-index` answers 1 when the files differ.
    bool noIndex = std::find(arguments.begin(), arguments.end(), "--no-index") != arguments.end();
    // A command that was stopped, or that reached the limit, is not judged by its exit status, as
    // termination may leave a non-zero one. Otherwise 0 passes, and 1 only with --no-index, so
    // comparing /dev/null with a new file counts as success.
    if (!cut && !collected.full && exitStatus != 0 && !(noIndex && exitStatus == 1)) {
        return Error{std::string(kGitFailed), "git failed: exit status " + std::to_string(exitStatus.value_or(-1))};
    }
    return std::move(collected.lines);
}

bool hasDiffExtension(std::string_view path) {
    return std::any_of(kDiffExtensions.begin(), kDiffExtensions.end(),
                       [path](std::string_view extension) { return path.ends_with(extension); });
}

struct Changes {
    std::vector<std::string> tracked;
    std::vector<std::string> untracked;

    std::vector<std::string> all() const {
        auto files = tracked;
        files.insert(files.end(), untracked.begin(), untracked.end());
        return files;
    }
};

// Diffing the base against the working tree takes in staged and unstaged changes alike, deletions
// included. Both lists name files from the top of the working copy, even when the project folder
// lies deeper.
Result<Changes> changes(const Repository& repository) {
    auto tracked = repository.output({"diff", repository.base(), "--name-only", "-z", "--no-ext-diff", "--no-textconv"});
    if (!tracked) return tracked.error();
    // The pathspec ":/" reaches the whole working copy; without it ls-files would list only what
    // lies below the project folder. Ignored files are left out by --exclude-standard.
    auto untracked = repository.output({"ls-files", "-z", "--others", "--exclude-standard", "--full-name", "--", ":/"});
    if (!untracked) return untracked.error();
    return Changes{splitAtNul(*tracked), splitAtNul(*untracked)};
}

// The source and layout diff, tracked files first, then untracked ones as new files, cut
// to kMaxDiffLines lines.
Result<std::string> sourceDiff(const Repository& repository, const std::vector<std::string>& untracked) {
    std::vector<std::string> arguments{"diff", repository.base(), "--no-color", "--no-ext-diff", "--no-textconv", "--"};
    for (auto extension : kDiffExtensions) arguments.push_back("*" + std::string(extension));
    auto lines = repository.firstLines(arguments, kMaxDiffLines, repository.folder());
    if (!lines) return lines.error();
    for (const auto& path : untracked) {
        // Stops at a full diff, which also keeps the unsigned subtraction below at 1 or more: with
        // 30 lines left, the next file gets at most 30.
        if (lines->size() >= kMaxDiffLines) break;
        if (!hasDiffExtension(path)) continue;
        // An ordinary diff does not show untracked files, so each is compared with /dev/null. The
        // listing gives paths from the top level, hence that folder for the command.
        auto added = repository.firstLines(
            {"diff", "--no-index", "--no-color", "--no-ext-diff", "--no-textconv", "--", "/dev/null", path},
            kMaxDiffLines - lines->size(), repository.topLevel());
        if (!added) {
            // A file that went away since the listing has nothing to show.
            if (added.error().code == kGitFailed) continue;
            return added.error();
        }
        lines->insert(lines->end(), added->begin(), added->end());
    }
    std::string diff;
    for (const auto& line : *lines) {
        diff += line;
        diff += '\n';
    }
    return tessik::trimmed(diff);
}

}  // namespace

// The first match wins, so the order matters. LoginViewModel.swift is Logic because "viewmodel" is
// tried before "view", and UserServiceModel.kt is Data because "service" comes before "model". The
// folder test stands above the later name tests, so App/Screens/LoginPresenter.swift is UI. Names
// are compared in lower case, folders as written.
std::string_view categorizeFile(std::string_view path) {
    auto name = lowercasedAscii(fileName(path));
    if (containsAny(name, {"viewmodel"})) return "Logic";
    if (containsAny(name, {"view", "screen", "cell"})) return "UI";
    if (containsAny(path, {"/Views/", "/Screens/", "/UI/"})) return "UI";
    if (containsAny(name, {"presenter", "usecase"})) return "Logic";
    if (containsAny(name, {"service", "repository", "api", "client"})) return "Data";
    if (containsAny(name, {"model", "entity", "dto"})) return "Model";
    return "Other";
}

std::string buildTestPrompt(const std::vector<std::string>& changedFiles, std::string_view diff,
                            std::string_view commitMessage) {
    // Keys point at the category literals and values into changedFiles, which outlives the map, so
    // no name is copied.
    std::map<std::string_view, std::vector<std::string_view>> byCategory;
    for (const auto& path : changedFiles) byCategory[categorizeFile(path)].push_back(fileName(path));

    std::string prompt = "AUTO-TEST from git diff";
    if (!commitMessage.empty()) prompt += " \u2014 " + tessik::firstCharacters(commitMessage, 100);
    prompt += kIntroduction;
    // Walks the fixed category order rather than the map's alphabetical one; a category missing
    // from kCategories would drop its files from the prompt.
    for (auto category : kCategories) {
        auto found = byCategory.find(category);
        if (found == byCategory.end()) continue;
        prompt += category;
        prompt += ": ";
        for (std::size_t i = 0; i < found->second.size(); ++i) {
            if (i > 0) prompt += ", ";
            prompt += found->second[i];
        }
        prompt += '\n';
    }
    prompt += "\nGit diff:\n```\n";
    // A second cut, by characters, because a few very long lines can stay within the line limit
    // and still be huge.
    prompt += tessik::firstCharacters(diff, kMaxDiffCharacters);
    prompt += kClosing;
    return prompt;
}

Result<std::vector<std::string>> getChangedFiles(const std::string& projectPath, const Options& options) {
    auto repository = Repository::open(projectPath, options);
    if (!repository) return repository.error();
    auto changed = changes(*repository);
    if (!changed) return changed.error();
    return changed->all();
}

Result<std::optional<std::string>> generateTestPrompt(const std::string& projectPath, const Options& options) {
    auto repository = Repository::open(projectPath, options);
    if (!repository) return repository.error();
    auto changed = changes(*repository);
    if (!changed) return changed.error();
    auto files = changed->all();
    // No changes is a success without a prompt, so callers have to tell an empty optional from an
    // Error.
    if (files.empty()) return std::optional<std::string>{};

    // The file list holds every changed path but the diff only the source and layout kinds, so a
    // change to README.md alone still gives a prompt, with the file under Other and an empty diff.
    auto diff = sourceDiff(*repository, changed->untracked);
    if (!diff) return diff.error();
    std::string message;
    // git log fails in a repository without commits; the message then stays empty and the headline
    // has no dash part.
    if (repository->hasCommits()) {
        auto log = repository->output({"log", "-1", "--pretty=%B"});
        if (!log) return log.error();
        message = tessik::trimmed(*log);
    }
    return std::optional<std::string>(buildTestPrompt(files, *diff, message));
}

}  // namespace varnel::GitWatcher
