// The sample shop on simkit. Flags:
//   --crash=segfault|abort|exception   crash one second after launch
// Environment:
//   SAMPLE_APP_EMBED_COMPANION=1       the app contains its own companion server class
//                                      (registered as the app's library loads)
#include "Crashes.h"
#include "ShopApp.h"

#include "simkit/RunLoop.h"

#include <chrono>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    std::optional<sampleapp::CrashKind> crashAfterLaunch;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.starts_with("--crash=")) {
            crashAfterLaunch = sampleapp::crashKindNamed(argument.substr(8));
            if (!crashAfterLaunch) {
                std::cerr << "sample-app: unknown crash kind in " << argument << " (use segfault, abort or exception)\n";
                return 2;
            }
        }
    }
    sampleapp::ShopApp app;
    if (crashAfterLaunch)
        simkit::RunLoop::main().addTimer(std::chrono::seconds(1), simkit::TimerRepeat::Once,
            [kind = *crashAfterLaunch] { sampleapp::crash(kind); });
    return simkit::Application::shared().run(app);
}
