#include "core/shell/UpdateCheck.h"

#include "varnel/testing/FakeBackend.h"
#include "varnel/testing/FakeShellPorts.h"
#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;

constexpr char kDownloadPage[] = "https://example.test/#setup";

// The check against the stand-in backend, answered as `replyData` says, from `current`.
struct Check {
    // `answer` is the index of the button the scripted presenter presses: 0 is the first one, and
    // an index past the last stands for an alert closed without a choice. An empty `baseURL` also
    // passes false as the last argument, which says that no update server is set.
    Check(const std::string& baseURL, std::string current, std::size_t answer)
        : alerts(answer),
          updates({executor, worker, alerts, app, [baseURL] {
                       // Runs later than the constructor, so `baseURL` is captured by value. The
                       // client is built anew for each call and carries nothing from one check to
                       // the next.
                       CurlHttpClient http;
                       return ServerService({baseURL, std::string(208, 'k'), "x", 5s}, http, "device").preCheck();
                   },
                   std::move(current), kDownloadPage, !baseURL.empty()}) {}

    void run(UpdateCheck::Asked asked = UpdateCheck::Asked::atStart) {
        updates.checkForUpdates(asked);
        // The counts are added rather than joined with ||, so both queues are turned in every
        // round. Work done on one may post to the other; the loop ends after a round in which
        // neither had anything to run.
        while (worker.runPending() + executor.runPending() > 0) {
        }
    }

    // The order of these members matters: `updates` is given the four above it, so it must be
    // built after them and destroyed before them.
    ManualExecutor executor;
    ManualWorker worker;
    ScriptedAlertPresenter alerts;
    RecordingAppControl app;
    UpdateCheck updates;
};

// The values go into the JSON unescaped, so they must hold no quotes or backslashes.
std::string reply(const std::string& min, const std::string& latest, const std::string& message = "") {
    return R"({"data": {"min_version": ")" + min + R"(", "latest_version": ")" + latest +
           R"(", "update_message": ")" + message + R"("}})";
}

TEST(UpdateCheckTest, TheVersionTableAgainstTheBackend) {
    struct Case {
        std::string current;
        std::string min;
        std::string latest;
        std::string message;
        std::optional<Alert> alert;
    };
    // Versions compare number by number: 1.10 is above 1.2.9 because 10 is above 2, though as text
    // it would sort below. 1.6.0 equals 1.6, so nothing is shown.
    const Case cases[] = {
        {"1.4.2", "1.5", "1.6", "",
         Alert{Alert::Style::critical, "Update Required",
               "Varnel v1.6 is required. Your version (1.4.2) is no longer supported.", {"Download Update"}}},
        {"1.6.0", "1.0", "1.6", "", std::nullopt},
        {"1.2.9", "1.0", "1.10", "Faster runs.",
         Alert{Alert::Style::informational, "Update Available", "Varnel v1.10 is available. Faster runs.",
               {"Download", "Later"}, {}, 1}},
        // "2-beta" is no number and is dropped: 1.2-beta is 1, below 1.2.
        {"1.2-beta", "", "1.2", "",
         Alert{Alert::Style::informational, "Update Available", "Varnel v1.2 is available.", {"Download", "Later"}, {}, 1}},
        {"0.0.1", "", "0.0.1", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current + " against " + c.min + "/" + c.latest);
        FakeBackend backend;
        backend.answer("pre_check", {200, reply(c.min, c.latest, c.message)});
        Check check(backend.baseURL(), c.current, 1);
        check.run();
        // ASSERT rather than EXPECT: with no alert shown, reading shown[0] below would run past
        // the end of the vector.
        ASSERT_EQ(check.alerts.shown.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(check.alerts.shown[0], *c.alert);
        }
    }
}

TEST(UpdateCheckTest, ARequiredUpdateQuitsAfterItsButtonWhetherThePageOpenedOrNot) {
    FakeBackend backend;
    backend.answer("pre_check", {200, reply("1.5", "1.6")});
    Check download(backend.baseURL(), "1.4.2", 0);
    download.run();
    EXPECT_EQ(download.app.opened, std::vector<std::string>{kDownloadPage});
    EXPECT_EQ(download.app.quits, 1);

    // The required alert has one button, so 5 presses none: no page opens, yet the program still
    // quits.
    Check dismissed(backend.baseURL(), "1.4.2", 5);
    dismissed.run();
    EXPECT_TRUE(dismissed.app.opened.empty());
    EXPECT_EQ(dismissed.app.quits, 1);
}

TEST(UpdateCheckTest, AnOfferedUpdateOpensThePageOnDownloadAndLaterDoesNothing) {
    FakeBackend backend;
    backend.answer("pre_check", {200, reply("1.0", "2.0")});
    // 1.0.0 meets the minimum of 1.0, so the update to 2.0 is offered, not required, and neither
    // button quits.
    Check download(backend.baseURL(), "1.0.0", 0);
    download.run();
    EXPECT_EQ(download.app.opened, std::vector<std::string>{kDownloadPage});
    EXPECT_EQ(download.app.quits, 0);

    Check later(backend.baseURL(), "1.0.0", 1);
    later.run();
    EXPECT_TRUE(later.app.opened.empty());
    EXPECT_EQ(later.app.quits, 0);
}

TEST(UpdateCheckTest, NoBackendOrNoAnswerShowsNothing) {
    FakeBackend backend;
    backend.answer("pre_check", {500, "{}"});
    Check failing(backend.baseURL(), "0.1", 0);
    failing.run();
    EXPECT_TRUE(failing.alerts.shown.empty());

    // No backend configured: no request at all.
    Check none("", "0.1", 0);
    none.run();
    EXPECT_TRUE(none.alerts.shown.empty());
    // The one request is that of the failing check; the check without a backend added none.
    EXPECT_EQ(backend.requests().size(), 1u);
}

// "Check for Updates..." from the menu used to say nothing unless an update was offered.
TEST(UpdateCheckTest, ACheckTheUserAskedForAlwaysAnswers) {
    FakeBackend backend;
    struct Case {
        std::string name;
        std::string baseURL;
        std::optional<FakeBackend::Answer> reply;
        std::string title;
    };
    const Case cases[] = {
        {"up to date", backend.baseURL(), FakeBackend::Answer{200, reply("1.0", "1.2")}, "You're Up to Date"},
        {"no update server set", "", std::nullopt, "Updates Not Checked"},
        {"the server fails", backend.baseURL(), FakeBackend::Answer{500, "{}"}, "Update Check Failed"},
        {"nobody listens", "http://127.0.0.1:1", std::nullopt, "Update Check Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The backend is shared by the rows. A row without a reply leaves the earlier answer in
        // place, which does no harm, as its base URL does not lead to this backend.
        if (c.reply) backend.answer("pre_check", *c.reply);
        // Index 0 is OK here, but the download button in an update alert, so the test below that
        // no page opened tells the two kinds of alert apart.
        Check check(c.baseURL, "1.2", 0);
        check.run(UpdateCheck::Asked::byUser);
        ASSERT_EQ(check.alerts.shown.size(), 1u);
        EXPECT_EQ(check.alerts.shown[0].title, c.title);
        EXPECT_EQ(check.alerts.shown[0].buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(check.app.opened.empty()) << "OK opens no page";
        EXPECT_EQ(check.app.quits, 0);
    }
    // The table compares titles; the text, which names the version, is checked once here. The
    // answer can be set after the Check is built because the request is made in run.
    Check upToDate(backend.baseURL(), "1.2", 0);
    backend.answer("pre_check", {200, reply("1.0", "1.2")});
    upToDate.run(UpdateCheck::Asked::byUser);
    ASSERT_EQ(upToDate.alerts.shown.size(), 1u);
    EXPECT_EQ(upToDate.alerts.shown[0].text, "Varnel v1.2 is the newest version.");
}

}  // namespace
}  // namespace varnel
