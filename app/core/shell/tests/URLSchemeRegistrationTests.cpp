#include "core/shell/URLSchemeRegistration.h"

#include "core/platform/AtomicWriter.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace URLSchemeRegistration;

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
              "Exec=\"/opt/varnel/Varnel\" --url %u\nTerminal=false\nNoDisplay=true\n"
              "MimeType=x-scheme-handler/varnel;\n");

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
    EXPECT_EQ(runs.made.size(), 2u);
    EXPECT_NE(readWholeFile(entry, 4096).value().find("Exec=\"/new/place/Varnel\""), std::string::npos);
}

TEST(URLSchemeRegistrationTest, AFailedRegistrationIsTriedAgainAtTheNextStart) {
    tessik::testing::TemporaryDirectory dir("varnel-scheme");
    auto entry = dir.path() / "varnel.desktop";
    Runs runs;
    runs.succeed = false;
    EXPECT_EQ(registerURLScheme("/opt/Varnel", entry, runs.runner()), Outcome::failed);
    EXPECT_FALSE(fs::exists(entry));
    runs.succeed = true;
    EXPECT_EQ(registerURLScheme("/opt/Varnel", entry, runs.runner()), Outcome::registered);
}

TEST(URLSchemeRegistrationTest, TheProgramPathIsQuotedForTheDesktopEntry) {
    EXPECT_EQ(desktopEntry("/a b/\"q\"/$HOME/`x`/back\\slash/100%/Varnel").value().substr(0, 0), "");
    auto text = desktopEntry("/a b/\"q\"/$HOME/`x`/back\\slash/100%/Varnel").value();
    EXPECT_NE(text.find(R"(Exec="/a b/\\"q\\"/\\$HOME/\\`x\\`/back\\\\slash/100%%/Varnel" --url %u)"), std::string::npos)
        << text;
    EXPECT_FALSE(desktopEntry("relative/Varnel"));
    EXPECT_FALSE(desktopEntry("/line\nbreak/Varnel"));
    EXPECT_FALSE(desktopEntry(""));
}

}  // namespace
}  // namespace varnel
