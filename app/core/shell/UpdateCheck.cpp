/*
 * Fetches the version reply on the worker, compares it with the running version and shows at most
 * one alert for each check. The reply passes through versionCheck() to show(), where alertFor()
 * picks the alert. Who asked matters only when there is no update to offer: the user then gets an
 * answer, while any other check stays silent.
 */
#include "core/shell/UpdateCheck.h"

namespace varnel {

UpdateCheck::UpdateCheck(Services services) : services_(std::move(services)) {}

UpdateCheck::~UpdateCheck() { lifetime_.end(); }

void UpdateCheck::checkForUpdates(Asked asked) {
    auto alive = lifetime_.guard();
    // An empty callable makes the worker return no reply, so a missing server and a failed request
    // share one path; hasBackend then selects the wording.
    auto preCheck = services_.hasBackend ? services_.preCheck : UpdateCheck::PreCheck();
    std::string current = services_.currentVersion;
    runInBackground(
        services_.worker, services_.executor, [preCheck] { return preCheck ? preCheck() : std::nullopt; },
        [this, alive, current, asked](std::optional<ServerService::PreCheckResponse> reply) {
            if (!alive) return;
            if (reply) show(versionCheck(*reply, current), asked);
            else if (asked == Asked::byUser)
                services_.alerts.present(answerWithoutUpdate(services_.hasBackend, false, current), [](std::size_t) {});
        });
}

ServerService::VersionCheck UpdateCheck::versionCheck(const ServerService::PreCheckResponse& reply,
                                                      const std::string& currentVersion) {
    return {reply.latestVersion, reply.minVersion, reply.updateMessage,
            ServerService::compareVersions(currentVersion, reply.minVersion),
            ServerService::compareVersions(currentVersion, reply.latestVersion)};
}

std::optional<Alert> UpdateCheck::alertFor(const ServerService::VersionCheck& check, const std::string& currentVersion) {
    // Tested first, because a version below the minimum can also be older than the latest and
    // would otherwise be offered "Later". No cancel button is set, so Escape cannot dismiss this
    // alert.
    if (check.forceUpdate) {
        return Alert{Alert::Style::critical, "Update Required",
                     "Varnel v" + check.latestVersion + " is required. Your version (" + currentVersion +
                         ") is no longer supported.",
                     {"Download Update"}};
    }
    if (check.recommendUpdate) {
        std::string text = "Varnel v" + check.latestVersion + " is available.";
        if (!check.updateMessage.empty()) text += " " + check.updateMessage;
        // The 1 is the index of "Later", which makes Escape postpone. The download button must
        // stay at index 0, where show() looks for it in both alerts.
        return Alert{Alert::Style::informational, "Update Available", std::move(text), {"Download", "Later"}, {}, 1};
    }
    return std::nullopt;
}

Alert UpdateCheck::answerWithoutUpdate(bool hasBackend, bool answered, const std::string& currentVersion) {
    // Comes before the test of answered, since checkForUpdates() passes false for that in both
    // cases.
    if (!hasBackend)
        return Alert{Alert::Style::informational, "Updates Not Checked",
                     "No update server is set, so Varnel cannot look for a newer version.", {"OK"}};
    if (!answered)
        return Alert{Alert::Style::informational, "Update Check Failed",
                     "The update server did not answer. Check your connection and try again later.", {"OK"}};
    return Alert{Alert::Style::informational, "You're Up to Date",
                 "Varnel v" + currentVersion + " is the newest version.", {"OK"}};
}

void UpdateCheck::show(const ServerService::VersionCheck& check, Asked asked) {
    auto alert = alertFor(check, services_.currentVersion);
    if (!alert) {
        if (asked == Asked::byUser)
            services_.alerts.present(answerWithoutUpdate(true, true, services_.currentVersion), [](std::size_t) {});
        return;
    }
    // Copied out because check is a reference that may be gone by the time the user answers.
    bool required = check.forceUpdate;
    auto alive = lifetime_.guard();
    services_.alerts.present(std::move(*alert), [this, alive, required](std::size_t button) {
        if (!alive) return;
        if (button == 0) services_.app.openURL(services_.downloadPage);
        // A required update leaves no choice: the application ends whatever was answered.
        if (required) services_.app.quit();
    });
}

}  // namespace varnel
