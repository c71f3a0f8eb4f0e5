#pragma once

// Asks the backend which versions are current and tells the user: below the minimum, an
// update is required ("Update Required", then the application quits); below the latest, it
// is offered ("Update Available"). The check at start says nothing else; a check the user
// asked for always answers: up to date, no update server set, or no answer from it.
// The call runs on the worker; the alerts come on the main thread.

#include "core/backend/ServerService.h"
#include "core/platform/Executor.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Worker.h"
#include "core/shell/ShellPorts.h"

#include <functional>
#include <optional>
#include <string>

namespace varnel {

class UpdateCheck {
public:
    // The backend's answer; none when there is no backend or no answer. Blocks.
    using PreCheck = std::function<std::optional<ServerService::PreCheckResponse>()>;

    struct Services {
        Executor& executor;
        Worker& worker;
        AlertPresenter& alerts;
        AppControl& app;
        PreCheck preCheck;
        std::string currentVersion;  // the build's version
        std::string downloadPage;    // opened by "Download"
        bool hasBackend = true;      // false: no update server is set, so none is asked
    };
    enum class Asked { atStart, byUser };

    explicit UpdateCheck(Services services);
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Returns at once; the answer comes later.
    void checkForUpdates(Asked asked = Asked::atStart);

    static ServerService::VersionCheck versionCheck(const ServerService::PreCheckResponse& reply,
                                                    const std::string& currentVersion);
    // The alert for a check, if any: the required update first.
    static std::optional<Alert> alertFor(const ServerService::VersionCheck& check, const std::string& currentVersion);
    // What a check the user asked for says when it offers no update: no server set, no
    // answer from it, or the running version is the newest.
    static Alert answerWithoutUpdate(bool hasBackend, bool answered, const std::string& currentVersion);

private:
    void show(const ServerService::VersionCheck& check, Asked asked);

    Services services_;
    Lifetime lifetime_;
};

}  // namespace varnel
