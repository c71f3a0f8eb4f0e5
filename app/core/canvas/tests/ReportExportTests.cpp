/*
 * Pins the export of a test report: the exact markdown, the date in its header, the suggested file
 * name and the write to disk. The header is built from the run's settings and the report text
 * follows it unaltered. Dates appear in two forms that may name different days, a local one for
 * the reader and a UTC one in the file name. The write tests use a real temporary folder, and one
 * of them gives up root's rights in a child process so that folder permissions count.
 */
#include "core/canvas/ReportExport.h"

#include "testing/Files.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varnel {
namespace {

using ReportExport::Header;

// 2026-03-07T14:05:09Z
constexpr double kAfternoon = 1'772'892'309.0;

TEST(ReportExport, TheTextIsExactHeaderThenReportWithoutAFinalLineBreak) {
    struct Case {
        const char* name;
        Header header;
        std::optional<std::string> report;
        std::string expected;
    };
    // The report is added right after "---\n" with nothing trimmed or appended, so its own line
    // breaks at either end survive. The duration stays in seconds, "4503s" and not hours and
    // minutes. A missing report gives a fixed sentence in place of the text.
    const Case table[] = {
        {"0 seconds, Android, Opus",
         {"Mar 7, 2026", TestingMode::android, AgentModel::opus, 0},
         "# Report\nAll good.",
         "# Varnel Test Report\n\n**Date:** Mar 7, 2026\n**Mode:** Android\n**Model:** Opus 4.6 (most capable)\n"
         "**Duration:** 0s\n\n---\n# Report\nAll good."},
        {"4503 seconds in whole seconds, real device",
         {"d", TestingMode::realDevice, AgentModel::sonnet, 4503},
         "r",
         "# Varnel Test Report\n\n**Date:** d\n**Mode:** Real Device\n**Model:** Sonnet 4.6 (fast)\n"
         "**Duration:** 4503s\n\n---\nr"},
        {"legacy devMode reads as the simulator",
         {"d", TestingMode::devMode, AgentModel::sonnet, 59},
         "r",
         "# Varnel Test Report\n\n**Date:** d\n**Mode:** iOS Simulator\n**Model:** Sonnet 4.6 (fast)\n"
         "**Duration:** 59s\n\n---\nr"},
        {"no report",
         {"d", TestingMode::simulatorOnly, AgentModel::sonnet, 12},
         std::nullopt,
         "# Varnel Test Report\n\n**Date:** d\n**Mode:** iOS Simulator\n**Model:** Sonnet 4.6 (fast)\n"
         "**Duration:** 12s\n\n---\nNo report found."},
        {"a report without the marker keeps its lessons block and line breaks",
         {"d", TestingMode::simulatorOnly, AgentModel::sonnet, 1},
         "\n# Report\nLESSONS_JSON:[{\"lesson\":\"x\"}]\n\n",
         "# Varnel Test Report\n\n**Date:** d\n**Mode:** iOS Simulator\n**Model:** Sonnet 4.6 (fast)\n"
         "**Duration:** 1s\n\n---\n\n# Report\nLESSONS_JSON:[{\"lesson\":\"x\"}]\n\n"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReportExport::buildReportMarkdown(c.header, c.report), c.expected);
    }
}

TEST(ReportExport, TheHeaderDateIsTheLocalesMediumDateAndTimeWithSeconds) {
    auto date = tessik::Date::fromUnixSeconds(kAfternoon);
    // The character before PM is a narrow no-break space (U+202F), not a plain one; text typed
    // with an ordinary space would not match.
    EXPECT_EQ(ReportExport::headerDate(date, "en_US", "UTC"), "Mar 7, 2026, 2:05:09\u202fPM");
    // Berlin is one hour ahead of UTC on this date, so 14:05:09 becomes 15:05:09, and the German
    // locale uses a 24-hour clock.
    EXPECT_EQ(ReportExport::headerDate(date, "de_DE", "Europe/Berlin"), "07.03.2026, 15:05:09");
}

// Just after midnight in Tokyo it is still the day before in UTC: the header and the name differ.
TEST(ReportExport, TheSuggestedNameCarriesTheUtcDate) {
    auto lateUtc = tessik::Date::fromUnixSeconds(kAfternoon + 9 * 3600 + 25 * 60 + 30);  // 23:30:39Z
    EXPECT_EQ(ReportExport::suggestedReportName(lateUtc), "varnel-report-2026-03-07.md");
    EXPECT_EQ(ReportExport::headerDate(lateUtc, "en_US", "Asia/Tokyo"), "Mar 8, 2026, 8:30:39\u202fAM");
    // The opposite direction: the name has moved on to March 8 while Los Angeles, eight hours
    // behind UTC, still has the afternoon of March 7.
    auto earlyUtc = tessik::Date::fromUnixSeconds(kAfternoon + 10 * 3600);  // 00:05:09Z the next day
    EXPECT_EQ(ReportExport::suggestedReportName(earlyUtc), "varnel-report-2026-03-08.md");
    EXPECT_EQ(ReportExport::headerDate(earlyUtc, "en_US", "America/Los_Angeles"), "Mar 7, 2026, 4:05:09\u202fPM");
}

TEST(ReportExport, AChosenNameWithoutTheMarkdownExtensionGetsIt) {
    EXPECT_EQ(ReportExport::markdownPath("/tmp/out/report"), "/tmp/out/report.md");
    EXPECT_EQ(ReportExport::markdownPath("/tmp/out/report.md"), "/tmp/out/report.md");
    // The extension is appended and not swapped, so a name the user chose is kept whole.
    EXPECT_EQ(ReportExport::markdownPath("/tmp/out/report.txt"), "/tmp/out/report.txt.md");
}

TEST(ReportExport, ASecondExportReplacesTheFirstWhole) {
    tessik::testing::TemporaryDirectory dir{"report-export"};
    auto path = dir.path() / "varnel-report-2026-03-07.md";
    // The first text is longer on purpose: if the second write did not cut the file, the end of
    // the first would remain behind "second".
    ASSERT_TRUE(ReportExport::writeReport(path, "first, longer text with ✓"));
    ASSERT_TRUE(ReportExport::writeReport(path, "second"));
    EXPECT_EQ(tessik::testing::readFile(path), "second");
    // One entry in the folder shows that writing leaves no helper file next to the report.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The error text of a write into `path`, made without root's rights (root ignores folder
// permissions): in a child that becomes nobody when the test runs as root. Empty on success.
std::string writeErrorWithoutRoot(const std::filesystem::path& path) {
    auto attempt = [&] {
        auto written = ReportExport::writeReport(path, "text");
        return written ? std::string() : written.error().message;
    };
    // An ordinary user is already bound by folder permissions, so the write can run in this
    // process.
    if (::geteuid() != 0) return attempt();
    // The child has its own copy of memory, so its error text can come back only through a pipe.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "pipe";
    // Rights are given up in a child because a process that has left root this way cannot return
    // to it, and the remaining tests still run in the parent.
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The group must change first: after `setuid` the process no longer has the right to
        // change it. `_exit` ends the child without running the exit handlers and buffered output
        // it copied from the test program.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        auto message = attempt();
        (void)!::write(pipeEnds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // The parent has closed its own writing end by now; otherwise `read` would never report the
    // end of the data and the loop would hang.
    std::string message;
    char buffer[256];
    ssize_t count = 0;
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(count));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return message;
}

TEST(ReportExport, AFailedWriteSaysWhyAndLeavesNoFile) {
    tessik::testing::TemporaryDirectory dir{"report-export"};
    auto locked = dir.path() / "locked";
    // The outer folder is opened to others so that the unprivileged child can reach `locked`,
    // which itself allows reading and entering but no new files. `chmod` sets the modes exactly,
    // whatever the umask.
    std::filesystem::create_directory(locked);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(locked.c_str(), 0555);
    EXPECT_EQ(writeErrorWithoutRoot(locked / "report.md"), "Permission denied");
    ::chmod(locked.c_str(), 0755);
    // Empty means that neither the report nor a partly written file was left behind.
    EXPECT_TRUE(std::filesystem::is_empty(locked));

    // A missing folder is an error with a message of its own, and the write does not create the
    // folder.
    auto gone = ReportExport::writeReport(dir.path() / "gone" / "report.md", "text");
    ASSERT_FALSE(gone);
    EXPECT_NE(gone.error().message.find("does not exist"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
}

}  // namespace
}  // namespace varnel
