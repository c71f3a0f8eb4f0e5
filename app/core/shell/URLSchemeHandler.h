#pragma once

// Plans handed over as varnel URLs. Routes:
//   varnel://run?prompt=...&figma=...&autorun=1   the plan (decoded once more), the Figma frame
//   varnel://diff?path=...&autorun=1              the plan written from a folder's git changes
// Until the start-up has handed the session over (the onboarding is still shown) URLs are
// queued, not dropped. The diff route reads only the configured project folder or one inside
// it. Everything else goes through PlanHandover. Main thread.

#include "core/platform/Executor.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Worker.h"
#include "core/settings/UserSettings.h"
#include "core/shell/PlanHandover.h"
#include "core/shell/ShellPorts.h"

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace varnel {

class URLSchemeHandler {
public:
    static constexpr char kScheme[] = "varnel";
    static constexpr std::size_t kMaxQueued = 16;

    // The plan for the uncommitted changes of a folder; none without changes. Blocks.
    using DiffPlanner = std::function<std::optional<std::string>(const std::string& projectPath)>;

    struct Services {
        Executor& executor;
        Worker& worker;
        UserSettings& settings;
        PlanHandover& handover;
        AppControl& app;
        DiffPlanner diffPlanner;
        std::ostream& log;
    };

    explicit URLSchemeHandler(Services services);
    ~URLSchemeHandler();
    URLSchemeHandler(const URLSchemeHandler&) = delete;
    URLSchemeHandler& operator=(const URLSchemeHandler&) = delete;

    // One URL from another program; anything that is not a varnel URL is ignored.
    void handleURL(std::string_view text);
    // The session is there: queued URLs are handled in the order they came.
    void setReady();
    bool isReady() const { return ready_; }
    std::size_t queuedCount() const { return queued_.size(); }

    // `folder` is `projectPath` or lies inside it (both resolved, links followed).
    static bool isInsideProject(const std::string& folder, const std::string& projectPath);

private:
    void route(const std::string& text);
    void routeDiff(const std::string& text, const std::map<std::string, std::string>& query);

    Services services_;
    bool ready_ = false;
    std::deque<std::string> queued_;
    Lifetime lifetime_;
};

}  // namespace varnel
