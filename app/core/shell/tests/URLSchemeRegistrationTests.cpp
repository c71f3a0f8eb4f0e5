/*
 * Checks the registration of the URL scheme inside a temporary directory, with the external
 * command replaced by a recorder. Most tests call registerURLScheme and compare three results: the
 * returned Outcome, the argument lists the recorder kept, and the entry file on disk. The last two
 * call desktopEntry directly, which yields the text of the entry, or nothing for a path it
 * refuses.
 */
#include "core/shell/URLSchemeRegistration.h"

#include "core/platform/AtomicWriter.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace URLSchemeRegistration;

// Each call is kept in `made` and answered with `succeed`. The runner captures `this`, so a Runs
// must outlive the runners it hands out; a later change of `succeed` also reaches a runner made
// before.
struct Runs {
    bool succeed = true;
    std::vector<std::vector<std::string>> made;
    CommandRunner runner() {
        return [this](const std::vector<std::string>& arguments) {
            made.push_back(arguments);
            return succeed;
        };
    }
};

const std::vector<std::string> kRegistration = {"xdg-mime", "default", "varnel.desktop", "x-scheme-handler/varnel"};

TEST(URLSchemeRegistrationTest, TheEntryStartsThisProgramWithTheLinkAndIsRegisteredOnce) {
    tessik::testing::TemporaryDirectory dir("varnel-scheme");
    auto entry = dir.path() / "applications" / "varnel.desktop";
    Runs runs;
    EXPECT_EQ(registerURLScheme("/opt/varnel/Varnel", entry, runs.runner()), Outcome::registered);
    EXPECT_EQ(runs.made, std::vector<std::vector<std::string>>{kRegistration});
    EXPECT_EQ(readWholeFile(entry, 4096).value(),
              "[Desktop Entry]\nType=Application\nName=Varnel\nComment=Opens varnel links in Varnel\n"
              "Exec=/opt/varnel/Varnel --url %u\nTerminal=false\nNoDisplay=true\n"
              "MimeType=x-scheme-handler/varnel;\n");

    // Same program, same entry: the command count stays at 1.
    EXPECT_EQ(registerURLScheme("/opt/varnel/Varnel", entry, runs.runner()), Outcome::alreadyRegistered);
    EXPECT_EQ(runs.made.size(), 1u);
}

// A registration naming a program that has moved used to stay for good.
TEST(URLSchemeRegistrationTest, AStaleEntryIsWrittenAndRegisteredAgain) {
    tessik::testing::TemporaryDirectory dir("varnel-scheme");
    auto entry = dir.path() / "varnel.desktop";
    Runs runs;
    ASSERT_EQ(registerURLScheme("/old/place/Varnel", entry, runs.runner()), Outcome::registered);
    EXPECT_EQ(registerURLScheme("/new/place/Varnel", entry, runs.runner()), Outcome::registered);
    // The second path differs from the one in the entry, so the command runs again and the count
    // goes from 1 to 2.
    EXPECT_EQ(runs.made.size(), 2u);
    EXPECT_NE(readWholeFile(entry, 4096).value().find("Exec=/new/place/Varnel --url"), std::string::npos);
}

TEST(URLSchemeRegistrationTest, AFailedRegistrationIsTriedAgainAtTheNextStart) {
    tessik::testing::TemporaryDirectory dir("varnel-scheme");
    auto entry = dir.path() / "varnel.desktop";
    Runs runs;
    runs.succeed = false;
    EXPECT_EQ(registerURLScheme("/opt/Varnel", entry, runs.runner()), Outcome::failed);
    // An entry left behind by a failed command could pass for a finished registration at the next
    // start.
    EXPECT_FALSE(fs::exists(entry));
    runs.succeed = true;
    EXPECT_EQ(registerURLScheme("/opt/Varnel", entry, runs.runner()), Outcome::registered);
}

// xdg-open's generic launcher (no desktop environment) takes Exec's first word literally: a
// quoted plain path ran nothing. Only a path with reserved characters is quoted.
TEST(URLSchemeRegistrationTest, APlainProgramPathIsWrittenBareAndAnyOtherQuoted) {
    for (const char* plain : {"/opt/varnel/Varnel", "/home/u/build-fast/app/ui/Varnel", "/tmp/x_y.z+1/Varnel"}) {
        SCOPED_TRACE(plain);
        EXPECT_NE(desktopEntry(plain).value().find(std::string("Exec=") + plain + " --url %u\n"), std::string::npos);
    }
    for (const char* reserved : {"/a b/Varnel", "/a$b/Varnel", "/a'b/Varnel", "/a=b/Varnel", "/100%/Varnel"}) {
        SCOPED_TRACE(reserved);
        EXPECT_NE(desktopEntry(reserved).value().find("Exec=\""), std::string::npos);
    }
}

TEST(URLSchemeRegistrationTest, TheProgramPathIsQuotedForTheDesktopEntry) {
    EXPECT_EQ(desktopEntry("/a b/\"q\"/$HOME/`x`/back\\slash/100%/Varnel").value().substr(0, 0), "");
    auto text = desktopEntry("/a b/\"q\"/$HOME/`x`/back\\slash/100%/Varnel").value();
    // Two layers of escaping show here: a quote, dollar, backtick or backslash gets a backslash,
    // then every backslash is doubled. So one backslash in the path becomes four, and a percent
    // sign becomes two.
    EXPECT_NE(text.find(R"(Exec="/a b/\\"q\\"/\\$HOME/\\`x\\`/back\\\\slash/100%%/Varnel" --url %u)"), std::string::npos)
        << text;
    // Refused paths give no text at all. A line break would end the Exec line early and turn the
    // rest of the path into a line of its own.
    EXPECT_FALSE(desktopEntry("relative/Varnel"));
    EXPECT_FALSE(desktopEntry("/line\nbreak/Varnel"));
    EXPECT_FALSE(desktopEntry(""));
}

}  // namespace
}  // namespace varnel
