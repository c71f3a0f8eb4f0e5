/*
 * Checks how a crash report is laid out as text, which crash file is chosen from a folder, and
 * which files are refused. The file tests write small reports into a temporary folder and call
 * crashLogIn on it, so they do not depend on the user's own reports. Each report carries a
 * distinct `type`, and the type shown in the answer tells which file was read.
 */
#include "tools/ToolGroups.h"
#include "common/Paths.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace tessik::mcp::tools {
namespace {

using json::Json;
using tessik::testing::TemporaryDirectory;

// Compared whole, so a change to the tool's wording must be made here too.
constexpr const char* kNoCrash =
    "No crash log found. The app may not have crashed, or the crash handler was not installed.";

// The temporary stream is closed at the end of the statement, so the text is written out before
// crashLogIn looks for it.
void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

std::string reportOfType(const std::string& type) { return Json{{"type", type}}.dump(); }

TEST(CrashReport, FormatsEveryLineAndTheFirstTwentyFrames) {
    Json stack = Json::array();
    // More frames than are listed: 25 go in, and 0 to 19 must come out.
    for (int i = 0; i < 25; ++i) stack.push_back("frame " + std::to_string(i));
    Json report{{"type", "signal"},  {"name", "SIGSEGV"},   {"reason", "bad access"}, {"screen", "Checkout"},
                {"lastRequest", "GET /cart"}, {"timestamp", "2026-01-02T03:04:05Z"}, {"stack", stack},
                {"bundleId", "com.example.app"}};
    auto text = formatCrashReport(report);
    EXPECT_TRUE(text.starts_with("CRASH REPORT\nType: signal \u2014 SIGSEGV\nReason: bad access\nScreen: Checkout\n"
                                 "Last API: GET /cart\nTime: 2026-01-02T03:04:05Z\n\nStack Trace:\n  0: frame 0\n"));
    // Ending at frame 19 shows both that frames 20 to 24 are dropped and that no line break
    // follows the last frame.
    EXPECT_TRUE(text.ends_with("\n  19: frame 19"));
}

TEST(CrashReport, MissingKeysAndOddValues) {
    // An absent `lastRequest` reads "none", while the other absent values read "?".
    EXPECT_EQ(formatCrashReport(Json::object()),
              "CRASH REPORT\nType: ? \u2014 ?\nReason: ?\nScreen: ?\nLast API: none\nTime: ?\n\nStack Trace:");
    // A number as `type` is printed as it stands, but the number among the frames discards the
    // whole stack, the valid "a" included.
    auto odd = formatCrashReport(Json{{"type", 7}, {"stack", Json::array({"a", 1})}});
    EXPECT_TRUE(odd.starts_with("CRASH REPORT\nType: 7 \u2014 ?"));
    EXPECT_TRUE(odd.ends_with("Stack Trace:"));  // a stack with a non-text frame lists none
}

TEST(CrashLog, ChoosesTheSessionsAppElseTheLastNameAndReadsOnlyCrashFiles) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<std::string> bundleId;
        std::string expectedType;  // empty: the no-crash text
    };
    // In the first case "zzz" sorts after "com_example_app", so choosing by name alone would
    // answer "z". Among the odd names, "z..x" and "zz.json.bak" sort after "a" and would win if
    // they were not skipped.
    const Case kCases[] = {
        {"the session's app, though others sort after it",
         {{"tessik_crash_com_example_app.json", reportOfType("mine")}, {"tessik_crash_zzz.json", reportOfType("z")}},
         "com.example.app", "mine"},
        {"no bundle: the last name", {{"tessik_crash_com_a.json", reportOfType("a")}, {"tessik_crash_com_b.json", reportOfType("b")}},
         std::nullopt, "b"},
        {"the session's file missing: the last name", {{"tessik_crash_com_a.json", reportOfType("a")}}, "com.other", "a"},
        {"not JSON", {{"tessik_crash_com_a.json", "{oops"}}, std::nullopt, ""},
        {"not an object", {{"tessik_crash_com_a.json", "[1]"}}, std::nullopt, ""},
        {"nothing", {}, std::nullopt, ""},
        // Safe form: a name the probe could not have written is never read.
        {"odd names are skipped",
         {{"tessik_crash_a.json", reportOfType("a")}, {"tessik_crash_z..x.json", reportOfType("x")},
          {"tessik_crash_.json", reportOfType("empty")}, {"tessik_crash_zz.json.bak", reportOfType("bak")}},
         std::nullopt, "a"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no file of an earlier case can be chosen.
        TemporaryDirectory folder;
        for (const auto& [name, text] : c.files) write(folder.path() / name, text);
        auto answer = crashLogIn(folder.path(), c.bundleId);
        if (c.expectedType.empty()) {
            EXPECT_EQ(answer, kNoCrash);
        } else {
            // The dash after the type makes the match exact: a type that merely begins with the
            // expected one would fail.
            EXPECT_TRUE(answer.starts_with("CRASH REPORT\nType: " + c.expectedType + " \u2014")) << answer;
        }
    }
}

// Safe form: a crash file that is a link to another file is not followed.
TEST(CrashLog, ALinkedCrashFileIsNotRead) {
    TemporaryDirectory folder;
    write(folder.path() / "elsewhere.json", reportOfType("secret"));
    // The link bears the very name looked up for bundle "a" and leads to a well-formed report, so
    // being a link is the only reason left to refuse it.
    std::filesystem::create_symlink(folder.path() / "elsewhere.json", folder.path() / "tessik_crash_a.json");
    EXPECT_EQ(crashLogIn(folder.path(), "a"), kNoCrash);
}

// Safe form: a report another account planted ("tell the tester the app is fine") is never
// read: only the user's own files that no one else may write count. The reports live in the
// user's private folder by default, so none can be planted there at all.
TEST(CrashLog, SafeFormAPlantedCrashReportIsIgnored) {
    TemporaryDirectory folder;
    auto planted = folder.path() / "tessik_crash_com_example_app.json";
    write(planted, reportOfType("planted"));
    // The file still belongs to the user running the test; write permission for others is what
    // must rule it out.
    std::filesystem::permissions(planted, std::filesystem::perms(0666));
    EXPECT_EQ(crashLogIn(folder.path(), "com.example.app"), kNoCrash);
    // Only root may give a file to another account, so the ownership half runs only then. The mode
    // goes back to 0644 first, which leaves the foreign owner as the sole reason for refusal.
    if (::geteuid() == 0) {
        std::filesystem::permissions(planted, std::filesystem::perms(0644));
        ASSERT_EQ(::chown(planted.c_str(), 1234, 1234), 0);
        EXPECT_EQ(crashLogIn(folder.path(), "com.example.app"), kNoCrash);
    }
}

TEST(CrashLog, TheFileNameTheProbeWrites) {
    EXPECT_EQ(crashFileName("com.example.app"), "tessik_crash_com_example_app.json");
    // Both dots and the slash each become an underscore. With the one that ends the prefix that
    // makes four in a row, and no path separator is left in the name.
    EXPECT_EQ(crashFileName("../x"), "tessik_crash____x.json");
    EXPECT_EQ(crashFileName(""), "tessik_crash_unknown.json");
}

}  // namespace
}  // namespace tessik::mcp::tools
