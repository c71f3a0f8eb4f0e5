/*
 * Checks how changes in a git working copy become a test prompt, from pure text assembly up to
 * runs against real repositories. The first tests call the categorizing and prompt-building
 * functions directly with fixed input. The fixture tests then create a repository in a temporary
 * folder, commit a base state, change files and let the watcher run git itself. Small helpers cut
 * the file list and the diff out of the finished prompt, so a test can compare one part without
 * repeating the whole text. The last tests cover programs named in the repository's config and the
 * error code for each kind of git failure.
 */
#include "core/agent/GitWatcher.h"

#include "varnel/testing/Git.h"
#include "varnel/testing/ToolHome.h"

#include "common/Process.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnvironment;

// Compared character for character, so a change to the prompt's wording must be made here too. It
// starts with two newlines because it follows the heading directly, with or without a commit
// message. Dashes and arrows are written as UTF-8 bytes; a \x escape swallows any hex digit after
// it, so the next character must not be 0-9 or a-f.
const std::string kIntroduction =
    "\n\nYou are testing uncommitted code changes. Read the diff below, understand what was changed FROM A USER'S "
    "PERSPECTIVE, then test the affected features as a real user would.\n\n"
    "DO NOT test files or classes \xE2\x80\x94 test USER FLOWS:\n"
    "- If a UI screen changed \xE2\x86\x92 navigate to it, verify it looks correct, tap buttons, check interactions\n"
    "- If an API/network layer changed \xE2\x86\x92 trigger the feature that calls it, verify the response shows "
    "correctly in the UI\n"
    "- If a dialog/popup changed \xE2\x86\x92 trigger the action that shows it, verify it appears and works\n"
    "- If something was removed \xE2\x86\x92 verify the app still works without it (no crashes, no broken "
    "navigation)\n"
    "- If visibility/access changed (private\xE2\x86\x92internal) \xE2\x86\x92 test the feature that now uses it "
    "from the new location\n\nChanged files:\n";
// The leading newline puts the closing fence on its own line even when the diff does not end with
// one. diffBlock also uses this text as its end marker.
const std::string kClosing =
    "\n```\n\nYOUR JOB:\n"
    "1. Read the diff above. Understand what changed and WHY (feature? bugfix? refactor?).\n"
    "2. Figure out which screens/flows are affected.\n"
    "3. Navigate to those screens and test them as a real user would.\n"
    "4. Check for regressions \xE2\x80\x94 did the change break anything nearby?\n"
    "5. Report pass/fail per user flow, not per file.";

// Replaces an existing file, which is how the tests make a change after a commit. The stream is a
// temporary, so it is flushed and closed at the end of the statement, before any git command reads
// the file.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The owner's execute permission is what lets git or the watcher start the script as a program.
void writeScript(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
}

// The diff block of a prompt: what stands between the fence after "Git diff:" and the closing.
std::string diffBlock(const std::string& prompt) {
    // The first opening marker and the last closing text are taken, so a diff that happened to
    // contain the closing would not be cut short.
    auto start = prompt.find("Git diff:\n```\n");
    auto end = prompt.rfind(kClosing);
    // The fallback is not an empty string, because an empty diff block is a valid result that some
    // tests expect.
    if (start == std::string::npos || end == std::string::npos) return "<no diff block>";
    start += std::string("Git diff:\n```\n").size();
    return prompt.substr(start, end - start);
}

// The end marker includes the blank line before "Git diff:", so the block keeps the newline of its
// last file row, as in "Other: README.md\n".
std::string changedFilesBlock(const std::string& prompt) {
    auto start = prompt.find("Changed files:\n");
    auto end = prompt.find("\nGit diff:\n");
    if (start == std::string::npos || end == std::string::npos) return "<no files block>";
    start += std::string("Changed files:\n").size();
    return prompt.substr(start, end - start);
}

// A git working copy in a temporary folder, with a HOME of its own so no user config counts.
class GitRepositoryTest : public ::testing::Test {
protected:
    // The order of these members matters: the environment and the repository path are both built
    // from root, which must exist first and is destroyed last.
    tessik::testing::TemporaryDirectory root{"varnel-git"};
    ScopedEnvironment environment{{{"HOME", root.path().string()},
                                   {"XDG_CONFIG_HOME", (root.path() / ".config").string()},
                                   {"GIT_CONFIG_NOSYSTEM", "1"}}};
    // The space and the apostrophe make every repository test also check that the path reaches git
    // unbroken.
    fs::path repo = root.path() / "Demo's App";

    void SetUp() override {
        fs::create_directories(repo);
        // Naming the branch keeps the setup independent of git's default branch name.
        git({"init", "-q", "-b", "main"});
    }

    // Returns void because ASSERT_TRUE needs that. A failed command ends just this helper: the
    // failure is recorded with git's error text, and the calling test goes on.
    void git(std::vector<std::string> arguments) const {
        auto result = testing::runGit(repo, std::move(arguments));
        ASSERT_TRUE(result && result->succeeded()) << (result ? result->standardError : result.error().message);
    }

    void commitAll(const std::string& message) {
        // -A stages new, changed and deleted files alike, so the commit leaves nothing but ignored
        // files behind.
        git({"add", "-A"});
        git({"commit", "-q", "-m", message});
    }

    GitWatcher::Options options() const { return {}; }
};

TEST(GitWatcherCategories, FirstMatchingRowDecides) {
    struct Case {
        const char* path;
        std::string_view category;
    };
    // Rows without a remark pin edges as well. HomeScreen.kt is UI by its name, yet README.md
    // under screenshots is Other, so folder names do not count as name matches. "a/b/" has no file
    // name at all and falls through to Other.
    const Case cases[] = {
        {"app/HomeScreen.kt", "UI"},
        {"app/LoginViewModel.kt", "Logic"},  // "viewmodel" before "view"
        {"app/net/APIClient.kt", "Data"},
        {"app/UserDTO.kt", "Model"},
        {"res/rapid.xml", "Data"},  // "api" inside the name
        {"app/Views/Login.kt", "UI"},
        {"app/views/Login.kt", "Other"},  // the folder test is case-sensitive
        {"UI/Login.kt", "Other"},         // the folder needs a "/" before it
        {"app/ProductCell.swift", "UI"},
        {"app/CheckoutPresenter.swift", "Logic"},
        {"app/PayUseCase.swift", "Logic"},
        {"app/CartRepository.swift", "Data"},
        {"app/OrderEntity.swift", "Model"},
        {"app/Views/CartService.swift", "UI"},  // the folder row comes before the data row
        {"Views/screenshots/README.md", "Other"},
        {"README.md", "Other"},
        {"a/b/", "Other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GitWatcher::categorizeFile(c.path), c.category);
    }
}

TEST(GitWatcherPrompt, AssembledInOrderWithCategoriesAndCutMessage) {
    std::string message(250, 'm');
    auto prompt = GitWatcher::buildTestPrompt(
        {"app/net/APIClient.kt", "README.md", "app/Views/Login.kt", "app/LoginViewModel.kt", "b/Login.kt"},
        "diff --git a/x b/x", message);
    // Groups come in a fixed order, not that of the input, and a category without files, here
    // Model, gets no row. Within a row the input order stays: README.md before Login.kt. The two
    // Login.kt files land in different rows because the full path decides the category while just
    // the file name is printed.
    EXPECT_EQ(prompt, "AUTO-TEST from git diff \xE2\x80\x94 " + std::string(100, 'm') + kIntroduction +
                          "UI: Login.kt\nLogic: LoginViewModel.kt\nData: APIClient.kt\nOther: README.md, Login.kt\n"
                          "\nGit diff:\n```\ndiff --git a/x b/x" + kClosing);

    // Without a message the dash goes too, and an empty diff still gets its fences.
    auto noCommit = GitWatcher::buildTestPrompt({"README.md"}, "", "");
    EXPECT_EQ(noCommit, "AUTO-TEST from git diff" + kIntroduction + "Other: README.md\n\nGit diff:\n```\n" + kClosing);

    // Characters, not bytes: a message of accented letters keeps 100 of them whole.
    std::string accented;
    // One visible character here is an "e" plus a combining accent: two code points, three bytes.
    // Keeping 100 characters means 300 bytes; counting code points would keep 50 of them, and
    // counting bytes would split the 34th.
    for (int i = 0; i < 150; ++i) accented += "e\xCC\x81";
    auto cut = GitWatcher::buildTestPrompt({"a.kt"}, "", accented);
    // The two newlines are the start of the introduction, so the match proves that the message
    // ends exactly there.
    EXPECT_NE(cut.find(accented.substr(0, 300) + "\n\n"), std::string::npos);
}

TEST(GitWatcherPrompt, DiffCutAtThreeThousandCharacters) {
    std::string diff;
    // Twenty lines of 300 characters make 6000, so the cut at 3000 falls right after the tenth
    // line's newline. Nothing is added to mark the cut.
    for (int i = 0; i < 20; ++i) diff += std::string(299, 'x') + "\n";
    auto prompt = GitWatcher::buildTestPrompt({"a.kt"}, diff, "");
    EXPECT_EQ(diffBlock(prompt), diff.substr(0, 3000));
}

TEST_F(GitRepositoryTest, CleanWorkingCopyHasNoPrompt) {
    writeFile(repo / "README.md", "hello\n");
    commitAll("first");
    auto prompt = GitWatcher::generateTestPrompt(repo.string(), options());
    ASSERT_TRUE(prompt) << prompt.error().message;
    // Two levels are checked: the call succeeded, and the optional inside is empty. No changes is
    // thus a normal result, not an error.
    EXPECT_FALSE(prompt->has_value());
    auto files = GitWatcher::getChangedFiles(repo.string(), options());
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->empty());
}

TEST_F(GitRepositoryTest, QuotedFolderWithOnlyAReadmeChange) {
    writeFile(repo / "README.md", "hello\n");
    commitAll("Add the readme");
    // The change is not committed, so the heading still carries the message of the last commit. A
    // prompt is made even though the file adds nothing to the diff block.
    writeFile(repo / "README.md", "hello again\n");
    auto prompt = GitWatcher::generateTestPrompt(repo.string(), options());
    ASSERT_TRUE(prompt) << prompt.error().message;
    ASSERT_TRUE(prompt->has_value());
    const auto& text = **prompt;
    EXPECT_TRUE(text.starts_with("AUTO-TEST from git diff \xE2\x80\x94 Add the readme\n\n")) << text;
    EXPECT_EQ(changedFilesBlock(text), "Other: README.md\n");
    EXPECT_EQ(diffBlock(text), "");  // outside the six extensions
    EXPECT_TRUE(text.ends_with("not per file."));
    auto files = text.find("Changed files:"), diff = text.find("Git diff:"), job = text.find("YOUR JOB:");
    EXPECT_LT(files, diff);
    EXPECT_LT(diff, job);
}

TEST_F(GitRepositoryTest, CategoriesDuplicatesAndTheSourceDiff) {
    writeFile(repo / "app/Views/Login.kt", "class Login\n");
    writeFile(repo / "app/LoginViewModel.kt", "class LoginViewModel\n");
    writeFile(repo / "app/net/APIClient.kt", "class APIClient\n");
    // Two files with the same name in different folders must both be listed; merging by printed
    // name would lose one.
    writeFile(repo / "one/Settings.kt", "a\n");
    writeFile(repo / "two/Settings.kt", "b\n");
    commitAll("base");
    writeFile(repo / "app/Views/Login.kt", "class Login { val shown = true }\n");
    writeFile(repo / "app/LoginViewModel.kt", "class LoginViewModel2\n");
    writeFile(repo / "app/net/APIClient.kt", "class APIClient2\n");
    writeFile(repo / "one/Settings.kt", "a2\n");
    writeFile(repo / "two/Settings.kt", "b2\n");
    auto prompt = GitWatcher::generateTestPrompt(repo.string(), options());
    ASSERT_TRUE(prompt && prompt->has_value());
    EXPECT_EQ(changedFilesBlock(**prompt),
              "UI: Login.kt\nLogic: LoginViewModel.kt\nData: APIClient.kt\nOther: Settings.kt, Settings.kt\n");
    auto diff = diffBlock(**prompt);
    // Git orders the diff by path in byte order, where "L" comes before "V" and "n", so
    // LoginViewModel.kt leads although the prompt lists the UI file first.
    EXPECT_TRUE(diff.starts_with("diff --git a/app/LoginViewModel.kt")) << diff;
    EXPECT_NE(diff.find("+class Login { val shown = true }"), std::string::npos);
    // Git's final newline is removed; the closing text brings its own.
    EXPECT_FALSE(diff.ends_with("\n"));
}

TEST_F(GitRepositoryTest, LongDiffCutToFiveHundredLinesThenThreeThousandCharacters) {
    std::string before, after;
    // No line is shared between the two versions, so the full diff has 800 removals followed by
    // 800 additions, far above both limits.
    for (int i = 0; i < 800; ++i) {
        before += "let a" + std::to_string(i) + "\n";
        after += "let b" + std::to_string(i) + "\n";
    }
    writeFile(repo / "Big.swift", before);
    commitAll("base");
    writeFile(repo / "Big.swift", after);
    // Long lines: the character cut decides.
    auto prompt = GitWatcher::generateTestPrompt(repo.string(), options());
    ASSERT_TRUE(prompt && prompt->has_value());
    auto diff = diffBlock(**prompt);
    // Five header lines and 495 removals of 8 to 10 bytes come to more than 4800 bytes, so 500
    // lines still exceed the limit of 3000.
    EXPECT_EQ(diff.size(), 3000u);
    EXPECT_TRUE(diff.starts_with("diff --git a/Big.swift b/Big.swift\n"));

    // Short lines: the line cut decides.
    std::string small, smallAfter;
    for (int i = 0; i < 800; ++i) {
        small += "a\n";
        smallAfter += "b\n";
    }
    // Committing the short lines first makes them the new base, so the next diff holds one-letter
    // lines only.
    writeFile(repo / "Big.swift", small);
    commitAll("small");
    writeFile(repo / "Big.swift", smallAfter);
    prompt = GitWatcher::generateTestPrompt(repo.string(), options());
    ASSERT_TRUE(prompt && prompt->has_value());
    diff = diffBlock(**prompt);
    // The last line has no newline after the cut, hence the one added. At 3 bytes for each of the
    // 495 removals the text stays near 1600 bytes, and the character limit is not reached.
    auto lines = std::count(diff.begin(), diff.end(), '\n') + 1;
    EXPECT_EQ(lines, 500);
    EXPECT_LT(diff.size(), 3000u);
}

TEST_F(GitRepositoryTest, RepositoryWithoutCommitsGivesStagedAndUntrackedFiles) {
    writeFile(repo / "Staged.kt", "class Staged\n");
    git({"add", "Staged.kt"});
    writeFile(repo / "Loose/HomeScreen.swift", "struct HomeScreen {}\n");
    auto files = GitWatcher::getChangedFiles(repo.string(), options());
    ASSERT_TRUE(files) << files.error().message;
    // Staged files come before untracked ones, although "Loose" sorts before "Staged".
    EXPECT_EQ(*files, (std::vector<std::string>{"Staged.kt", "Loose/HomeScreen.swift"}));
    auto prompt = GitWatcher::generateTestPrompt(repo.string(), options());
    ASSERT_TRUE(prompt && prompt->has_value()) << (prompt ? "" : prompt.error().message);
    // With no commit there is no message, so the heading stands without a dash. The diff must
    // still show both files as added text, though there is no HEAD to compare with.
    EXPECT_TRUE(prompt->value().starts_with("AUTO-TEST from git diff\n\n"));
    EXPECT_EQ(changedFilesBlock(**prompt), "UI: HomeScreen.swift\nOther: Staged.kt\n");
    auto diff = diffBlock(**prompt);
    EXPECT_NE(diff.find("+class Staged"), std::string::npos) << diff;
    EXPECT_NE(diff.find("+struct HomeScreen {}"), std::string::npos) << diff;
}

TEST_F(GitRepositoryTest, UntrackedFilesCountAsChangesIgnoredOnesDoNot) {
    writeFile(repo / ".gitignore", "build/\n");
    commitAll("base");
    // Neither file is added to git. The new one must appear with its content as additions, while
    // build/ is ignored through the committed .gitignore.
    writeFile(repo / "NewView.kt", "class NewView\n");
    writeFile(repo / "build/Out.kt", "generated\n");
    auto prompt = GitWatcher::generateTestPrompt(repo.string(), options());
    ASSERT_TRUE(prompt && prompt->has_value());
    EXPECT_EQ(changedFilesBlock(**prompt), "UI: NewView.kt\n");
    EXPECT_NE(diffBlock(**prompt).find("+class NewView"), std::string::npos);
}

// Each program named in the repository's config leaves a marker when it runs; a plain git
// diff shows they are wired, ours must run none of them.
TEST_F(GitRepositoryTest, ProgramsNamedInTheRepositoryConfigNeverRun) {
    auto markers = root.path() / "ran";
    fs::create_directories(markers);
    // Writes a program that leaves a marker under its own name and then acts as the body says. The
    // marker path stands in single quotes, which works because it lies under root and not in the
    // repository folder with its apostrophe.
    auto script = [&](const std::string& name, const std::string& body) {
        auto path = root.path() / "programs" / name;
        writeScript(path, "touch '" + (markers / name).string() + "'\n" + body);
        return path.string();
    };
    writeFile(repo / "Login.kt", "class Login\n");
    // The attribute ties .kt files to a driver that has no config yet, so the commit below runs no
    // program. The programs are set up after it.
    writeFile(repo / ".gitattributes", "*.kt diff=evil filter=evil\n");
    commitAll("base");
    git({"config", "core.fsmonitor", script("fsmonitor", "exit 1")});
    git({"config", "diff.external", script("external", "exit 0")});
    git({"config", "diff.evil.command", script("command", "exit 0")});
    // A text converter and the filters must pass the content through, hence cat; otherwise git
    // would compare altered text.
    git({"config", "diff.evil.textconv", script("textconv", "cat \"$1\"")});
    git({"config", "filter.evil.clean", script("clean", "cat")});
    git({"config", "filter.evil.smudge", script("smudge", "cat")});
    git({"config", "log.showSignature", "true"});
    git({"config", "gpg.program", script("gpg", "exit 1")});
    // A hook needs no config entry: git runs an executable file of this name after it writes the
    // index.
    writeScript(repo / ".git/hooks/post-index-change", "touch '" + (markers / "hook").string() + "'");
    writeFile(repo / "Login.kt", "class Login { }\n");

    // Without this control an empty marker folder later would prove nothing, since the programs
    // might simply not be wired up.
    auto control = tessik::runProcess({.arguments = {"git", "-C", repo.string(), "diff", "HEAD"}, .timeout = 20s});
    ASSERT_TRUE(control);
    EXPECT_FALSE(fs::is_empty(markers)) << "the control diff should run the repository's programs";
    // The control's markers have to go, so that what is found below comes from the watcher alone.
    fs::remove_all(markers);
    fs::create_directories(markers);

    auto prompt = GitWatcher::generateTestPrompt(repo.string(), options());
    ASSERT_TRUE(prompt && prompt->has_value()) << (prompt ? "" : prompt.error().message);
    // The real change must be in the diff as well; the external diff program prints nothing, so
    // its output could not pass for it.
    EXPECT_NE(diffBlock(**prompt).find("+class Login { }"), std::string::npos) << **prompt;
    std::vector<std::string> ran;
    for (const auto& entry : fs::directory_iterator(markers)) ran.push_back(entry.path().filename().string());
    EXPECT_TRUE(ran.empty()) << "ran: " << ::testing::PrintToString(ran);
}

// A git failure is an error that says which, never "no changes".
TEST_F(GitRepositoryTest, GitFailuresAreToldApartFromNoChanges) {
    auto programs = root.path() / "programs";
    // With exec the shell becomes the sleep itself, so ending the process on time-out leaves no
    // child running.
    writeScript(programs / "slow-git", "exec sleep 30");
    writeScript(programs / "broken-git", "echo 'fatal: the index is unreadable' >&2; exit 128");
    fs::create_directories(root.path() / "plain");
    struct Case {
        const char* name;
        std::string folder;
        GitWatcher::Options options;
        std::string_view code;
        std::string message;
    };
    // Inside .git there is a repository but no working tree, so it gets the same answer as a plain
    // folder. An empty path is a missing folder, not the current one. The 300 ms limit is reported
    // as 1 second, rounded up. Options left out keep their defaults.
    const Case cases[] = {
        {"not a repository", (root.path() / "plain").string(), {}, GitWatcher::kNotARepository,
         "The project folder is not a git repository: " + (root.path() / "plain").string()},
        {"the repository's own folder", (repo / ".git").string(), {}, GitWatcher::kNotARepository,
         "The project folder is not a git repository: " + (repo / ".git").string()},
        {"no such folder", (root.path() / "gone").string(), {}, GitWatcher::kNoFolder,
         "The project folder does not exist: " + (root.path() / "gone").string()},
        {"empty folder path", "", {}, GitWatcher::kNoFolder, "The project folder does not exist: "},
        {"git missing", repo.string(), {.git = (programs / "no-git").string()}, GitWatcher::kGitMissing,
         "git was not found. Install git or the Xcode command-line tools."},
        {"time-out", repo.string(), {.git = (programs / "slow-git").string(), .timeout = 300ms},
         GitWatcher::kTimedOut, "git did not answer within 1 second."},
        {"git fails", repo.string(), {.git = (programs / "broken-git").string()}, GitWatcher::kGitFailed,
         "git failed: fatal: the index is unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prompt = GitWatcher::generateTestPrompt(c.folder, c.options);
        ASSERT_FALSE(prompt);
        EXPECT_EQ(prompt.error().code, c.code);
        EXPECT_EQ(prompt.error().message, c.message);
        // Both entry points must fail with the same code, so a caller of either can tell the
        // causes apart.
        auto files = GitWatcher::getChangedFiles(c.folder, c.options);
        ASSERT_FALSE(files);
        EXPECT_EQ(files.error().code, c.code);
    }
}

}  // namespace
}  // namespace varnel
