/*
 * Checks the crash report from its parts up to real crashes. The first tests call the functions
 * for the file name, the request text and the timestamp directly. The others start a separate
 * child program that crashes in a chosen way, since a fatal signal would end the test program too.
 * Child and test meet only in a temporary directory: the child writes its report there, and the
 * test reads it once the child has ended.
 */
#include "crash/CrashReport.h"

#include "common/JsonCoding.h"
#include "common/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>

namespace tessik::probe {
namespace {

// Letters, digits, hyphens and underscores stay, and every other character becomes one underscore.
// The six characters of "../../" turn into six underscores, so with the one in the prefix there
// are seven in a row and no path separator is left. An empty identifier takes the name "unknown"
// and so shares its file with an app really called that.
TEST(CrashReport, FileNameKeepsOnlySafeCharacters) {
    struct Case {
        const char* bundleId;
        const char* fileName;
    } const kCases[] = {
        {"com.example.shop", "tessik_crash_com_example_shop.json"},
        {"plain", "tessik_crash_plain.json"},
        {"unknown", "tessik_crash_unknown.json"},
        {"../../etc/passwd", "tessik_crash_______etc_passwd.json"},
        {"a b/c", "tessik_crash_a_b_c.json"},
        {"my-app_2", "tessik_crash_my-app_2.json"},
        {"", "tessik_crash_unknown.json"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bundleId);
        EXPECT_EQ(crashFileName(c.bundleId), c.fileName);
    }
}

TEST(CrashReport, LastRequestText) {
    companion::TransferableNetworkRequest request;
    request.method = "POST";
    request.url = "https://api.example.com/orders";
    request.statusCode = 201;
    EXPECT_EQ(lastRequestText(&request), "POST https://api.example.com/orders \u2192 201");
    request.statusCode.reset();
    // A request without a status keeps the same form with 0 in its place, so the text always has
    // three parts; only the absence of any request gives "none".
    EXPECT_EQ(lastRequestText(&request), "POST https://api.example.com/orders \u2192 0");
    EXPECT_EQ(lastRequestText(nullptr), "none");
}

// The moments are picked for the calendar arithmetic: the epoch itself, a first of January, the
// leap day of 2000, which exists because the year divides by 400, a time with hours, minutes and
// seconds all set, and the last second of 2099.
TEST(CrashReport, TimestampsAreUtcWithWholeSeconds) {
    struct Case {
        std::time_t seconds;
        const char* text;
    } const kCases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {978307200, "2001-01-01T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1700000000, "2023-11-14T22:13:20Z"},
        {4102444799, "2099-12-31T23:59:59Z"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        char buffer[32];
        FixedWriter writer(buffer, sizeof buffer);
        writer.utcTimestamp(c.seconds);
        // The length comes from the writer, so the test does not depend on the buffer ending in a
        // zero byte.
        EXPECT_EQ(std::string(buffer, writer.size()), c.text);
    }
}

// Gives each test its own directory and the two steps the crash tests share: run the child to its
// end, then read what it left behind.
class CrashCaptureTest : public ::testing::Test {
protected:
    // GoogleTest calls this even after a failed assertion, so the directory goes away in that case
    // too.
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Runs the child with the given way to end and waits for it. A child that could not be run is
    // recorded as a failure, and the caller then gets an empty result instead of reading an error
    // as a value.
    ProcessResult runChild(const std::string& mode, const std::string& bundleId = "com.example.shop") {
        ProcessRequest request;
        request.arguments = {PROBE_CRASH_CHILD, mode, bundleId};
        // Sends the report into this test's directory, away from the system's temporary directory
        // and from reports of other runs.
        request.environment["TESSIK_TMP_DIR"] = directory.string();
        // Bounds the wait if a child hangs in its crash handling instead of ending.
        request.timeout = std::chrono::seconds(20);
        auto result = runProcess(request);
        EXPECT_TRUE(result.ok());
        return result.ok() ? *result : ProcessResult{};
    }

    // Gives nothing both for an absent file and for one that does not parse, so a report cut off
    // halfway counts as no report.
    std::optional<json::Json> report(const std::string& file = "tessik_crash_com_example_shop.json") {
        std::ifstream in(directory / file);
        if (!in) return std::nullopt;
        std::string text{std::istreambuf_iterator<char>(in), {}};
        auto parsed = json::parse(text);
        if (!parsed) return std::nullopt;
        return *parsed;
    }

    // Runs for each fixture object, and GoogleTest makes a new one per test. The random number in
    // the name keeps test programs that run at the same time apart.
    std::filesystem::path directory = [] {
        auto path = std::filesystem::temp_directory_path() / ("probe-crash-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
        return path;
    }();
};

TEST_F(CrashCaptureTest, EachFatalSignalLeavesAReportAndEndsTheAppBySignal) {
    struct Case {
        const char* mode;
        int signal;
        const char* name;
    } const kCases[] = {
        {"segv", SIGSEGV, "SIGSEGV"}, {"abort", SIGABRT, "SIGABRT"}, {"fpe", SIGFPE, "SIGFPE"},
        {"bus", SIGBUS, "SIGBUS"},    {"ill", SIGILL, "SIGILL"},     {"overflow", SIGSEGV, "SIGSEGV"},
        // The probe's own threads have signal stacks of their own too.
        {"log-reader-overflow", SIGSEGV, "SIGSEGV"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        // The cases share one directory and one file name, so the previous report must go first;
        // otherwise a child that wrote nothing would pass on the report before it.
        std::filesystem::remove(directory / "tessik_crash_com_example_shop.json");
        auto result = runChild(c.mode);
        // The child must end by the signal itself and not by a normal exit after the report is
        // written, so that its parent still sees a crash. In the overflow cases the normal stack
        // is used up, so the handler can run only on a separate signal stack.
        EXPECT_EQ(result.signal, c.signal);
        auto crash = report();
        ASSERT_TRUE(crash.has_value());
        // Exactly the eight keys read below: type, name, reason, screen, last request, bundle id,
        // stack and timestamp.
        EXPECT_EQ(crash->size(), 8u);
        EXPECT_EQ((*crash)["type"], "Signal");
        EXPECT_EQ((*crash)["name"], c.name);
        EXPECT_EQ((*crash)["reason"], std::string("Process received ") + c.name);
        // The quotes in the screen name have to be escaped in the file, or the report would not
        // parse.
        EXPECT_EQ((*crash)["screen"], "Checkout \"2\"");
        EXPECT_EQ((*crash)["lastRequest"], "POST https://api.example.com/orders \u2192 201");
        EXPECT_EQ((*crash)["bundleId"], "com.example.shop");
        ASSERT_TRUE((*crash)["stack"].is_array());
        EXPECT_FALSE((*crash)["stack"].empty());
        ASSERT_TRUE((*crash)["stack"][0].is_string());
        auto timestamp = (*crash)["timestamp"].get<std::string>();
        // The length of a form such as 2023-11-14T22:13:20Z, which has no fraction of a second.
        EXPECT_EQ(timestamp.size(), 20u);
        EXPECT_EQ(timestamp.back(), 'Z');

        struct stat info{};
        ASSERT_EQ(::stat((directory / "tessik_crash_com_example_shop.json").c_str(), &info), 0);
        // Only the owner may read or write the report, as it holds a request address and a screen
        // name.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_F(CrashCaptureTest, AnUncaughtExceptionKeepsItsReportThroughTheAbort) {
    auto result = runChild("throw");
    // An uncaught exception leads to std::terminate and then to abort, so a second crash event
    // follows the first. The signal must not replace the report already written, which is why the
    // type below is not "Signal".
    EXPECT_EQ(result.signal, SIGABRT);
    auto crash = report();
    ASSERT_TRUE(crash.has_value());
    EXPECT_EQ((*crash)["type"], "NSException");
    // The readable C++ type name, not the mangled form that typeid gives with GCC and Clang.
    EXPECT_EQ((*crash)["name"], "std::runtime_error");
    EXPECT_EQ((*crash)["reason"], "Cart is empty");
    EXPECT_FALSE((*crash)["stack"].empty());
}

TEST_F(CrashCaptureTest, TheAppsOwnHandlerStillRuns) {
    auto result = runChild("chained-segv");
    // Status 42 means that the app's handler ran and chose how the process ended. The report must
    // exist as well, so neither handler shuts out the other.
    EXPECT_EQ(result.exitStatus, 42);
    EXPECT_NE(result.standardOutput.find("app handler ran"), std::string::npos);
    EXPECT_TRUE(report().has_value());
}

TEST_F(CrashCaptureTest, ARequestWithoutStatusReadsZero) {
    runChild("no-status");
    auto crash = report();
    ASSERT_TRUE(crash.has_value());
    EXPECT_EQ((*crash)["lastRequest"], "POST https://api.example.com/orders \u2192 0");
}

// Deliberately not only the newest stored request: an exchange's record is stored a moment
// after its app is told, so the interceptor names the exchange as it ends. A crash in the
// app's handling of that answer names it, on the screen it was on.
TEST_F(CrashCaptureTest, AnExchangeNamedAsItEndsIsTheLastRequestBeforeItsRecordIsStored) {
    runChild("ended-exchange");
    auto crash = report();
    ASSERT_TRUE(crash.has_value());
    EXPECT_EQ((*crash)["lastRequest"], "GET https://api.example.com/cart \u2192 500");
    EXPECT_EQ((*crash)["screen"], "Checkout \"2\"");
}

TEST_F(CrashCaptureTest, AnEarlierRunsReportStaysUntilALaterCrashReplacesIt) {
    std::ofstream(directory / "tessik_crash_com_example_shop.json") << R"({"earlier":true})";
    // Starts and ends without a crash. Start-up alone must not remove or empty the earlier file.
    auto result = runChild("none");
    EXPECT_EQ(result.exitStatus, 0);
    auto kept = report();
    ASSERT_TRUE(kept.has_value()) << "a relaunch keeps the report for reading";
    EXPECT_TRUE(kept->contains("earlier"));

    runChild("abort");
    auto crash = report();
    ASSERT_TRUE(crash.has_value());
    // The new report replaces the whole file; nothing is merged with the older content.
    EXPECT_FALSE(crash->contains("earlier"));
    EXPECT_EQ((*crash)["name"], "SIGABRT");
}

TEST_F(CrashCaptureTest, TheFirstIdentifierNamesTheReport) {
    runChild("segv", "");
    auto crash = report("tessik_crash_unknown.json");
    ASSERT_TRUE(crash.has_value());
    // Only the file name falls back to "unknown"; the field inside keeps the empty identifier as
    // it was given.
    EXPECT_EQ((*crash)["bundleId"], "");
    // No file carries the identifier of the second call, so the name is settled by the first.
    EXPECT_FALSE(std::filesystem::exists(directory / "tessik_crash_ignored_second_call.json"));
}

TEST_F(CrashCaptureTest, APlantedLinkIsReplacedNotFollowed) {
    auto target = directory / "victim.txt";
    std::ofstream(target) << "keep";
    // Planted after start-up would be the real attack; the temporary file is the one written.
    std::filesystem::create_symlink(target, directory / "tessik_crash_com_example_shop.json.tmp");
    runChild("segv");
    std::ifstream in(target);
    // The temporary name already existed as a link to this file. Its text must be unchanged, and
    // the report must still arrive under its final name, so the link may neither be written
    // through nor stop the report.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    EXPECT_TRUE(report().has_value());
}

}  // namespace
}  // namespace tessik::probe
