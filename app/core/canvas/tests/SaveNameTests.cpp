/*
 * Checks how SaveName::choose turns the folder shown, a typed name and a suffix into nothing, a
 * folder to enter, a new file or an existing one, and how replaceQuestion words the question asked
 * before an overwrite. The choice depends on what is on disk, so the fixture builds a real tree in
 * a temporary directory for each test. The tests compare kind and path together, so a right kind
 * with a wrong path fails too.
 */
#include "core/canvas/SaveName.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace varnel {
namespace {

using Kind = SaveName::Choice::Kind;

// A folder as a user's home has it: a folder beside the report, a report saved before, a
// folder named as a report would be.
class SaveNameTest : public testing::Test {
protected:
    void SetUp() override {
        // Makes Library as well as Preferences. It has to come before old.md is written, because
        // an ofstream creates no folders and would fail without a word.
        std::filesystem::create_directories(home / "Library" / "Preferences");
        // A folder, not a file: typing "notes" reaches it only once the suffix has been added.
        std::filesystem::create_directory(home / "notes.md");
        std::ofstream(home / "mine.md") << "kept";
        std::ofstream(home / "Library" / "old.md") << "kept";
        // The target is never created, so a check that follows links finds nothing here although
        // the name is taken. The last row of the table relies on this.
        std::filesystem::create_symlink(home / "gone.md", home / "dangling.md");
    }
    tessik::testing::TemporaryDirectory dir{"save-name"};
    // Initialised from dir, so it must stay declared after it.
    std::filesystem::path home = dir.path();
};

TEST_F(SaveNameTest, ATypedNameIsReadFromTheFolderShown) {
    struct Case {
        const char* name;
        std::string typed;
        Kind kind;
        std::filesystem::path path;  // under home unless absolute
    };
    const Case table[] = {
        {"nothing typed names no file", "", Kind::none, {}},
        {"blanks name no file", "  \t", Kind::none, {}},
        {"a plain name gets the suffix", "report", Kind::file, "report.md"},
        {"a name with the suffix keeps it", "report.md", Kind::file, "report.md"},
        {"another extension is kept before the suffix", "report.txt", Kind::file, "report.txt.md"},
        {"a name with spaces", "my report", Kind::file, "my report.md"},
        {"a folder with a slash is gone into", "Library/", Kind::folder, "Library"},
        {"a folder's name alone is gone into", "Library", Kind::folder, "Library"},
        {"a folder named as a report would be is gone into", "notes", Kind::folder, "notes.md"},
        {"a folder inside a folder", "Library/Preferences", Kind::folder, "Library/Preferences"},
        {"up and down again", "Library/../Library/Preferences/", Kind::folder, "Library/Preferences"},
        {"a missing folder with a slash names nothing", "Reports/", Kind::none, {}},
        {"a name in a folder", "Library/cart", Kind::file, "Library/cart.md"},
        {"a name in a missing folder: the write says the folder is missing", "Reports/cart", Kind::file,
         "Reports/cart.md"},
        {"a file that is there is asked about", "mine", Kind::existingFile, "mine.md"},
        {"also typed whole", "mine.md", Kind::existingFile, "mine.md"},
        {"also in a folder", "Library/old", Kind::existingFile, "Library/old.md"},
        {"a link that leads nowhere is replaced only when asked", "dangling", Kind::existingFile, "dangling.md"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // Kind::none goes with an empty path. Joining home with an empty path would give home with
        // a trailing slash instead.
        auto const expected = c.kind == Kind::none ? std::filesystem::path() : home / c.path;
        EXPECT_EQ(SaveName::choose(home, c.typed, "md"), (SaveName::Choice{c.kind, expected}));
    }
}

TEST_F(SaveNameTest, AnAbsoluteNameStandsAloneOnce) {
    auto const absolute = (home / "Library" / "abs").string();
    EXPECT_EQ(SaveName::choose(home / "Library" / "Preferences", absolute, "md"),
              (SaveName::Choice{Kind::file, home / "Library" / "abs.md"}));
    EXPECT_EQ(SaveName::choose(home / "Library", (home / "mine").string(), "md"),
              (SaveName::Choice{Kind::existingFile, home / "mine.md"}));
    // The slash typed at the end is not part of the folder returned, except for the root, which is
    // nothing but its slash.
    EXPECT_EQ(SaveName::choose(home / "Library", home.string() + "/", "md"), (SaveName::Choice{Kind::folder, home}));
    EXPECT_EQ(SaveName::choose(home, "/", "md"), (SaveName::Choice{Kind::folder, "/"}));
}

TEST_F(SaveNameTest, WithoutASuffixTheNameIsTakenAsTyped) {
    // With no suffix "mine" does not lead to mine.md, so it counts as a new file.
    EXPECT_EQ(SaveName::choose(home, "mine", ""), (SaveName::Choice{Kind::file, home / "mine"}));
    EXPECT_EQ(SaveName::choose(home, "mine.md", ""), (SaveName::Choice{Kind::existingFile, home / "mine.md"}));
}

TEST(SaveName, TheReplaceQuestionNamesTheFileAndCancelIsItsDefault) {
    auto const question = SaveName::replaceQuestion("/home/ada/Reports/mine.md");
    EXPECT_EQ(question.title, "\u201Cmine.md\u201D already exists. Do you want to replace it?");
    EXPECT_EQ(question.text,
              "A file with the same name already exists in /home/ada/Reports. Replacing it will overwrite its "
              "current contents.");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Cancel", "Replace"}));
    // The constants are indexes into buttons, so reordering the labels means changing the
    // constants with them.
    EXPECT_EQ(question.buttons[SaveName::kCancelReplace], "Cancel");
    EXPECT_EQ(question.buttons[SaveName::kReplace], "Replace");
    EXPECT_EQ(question.cancelButton, SaveName::kCancelReplace);
}

}  // namespace
}  // namespace varnel
