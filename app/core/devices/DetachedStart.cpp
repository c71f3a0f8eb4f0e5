#include "core/devices/DetachedStart.h"

#include "core/setup/SetupService.h"

#include "common/Process.h"

#include <memory>
#include <mutex>

namespace varnel::Devices {

bool startDetached(const std::vector<std::string>& arguments) {
    tessik::ChildProcessRequest request;
    request.arguments = arguments;
    request.environment = {{"PATH", SetupService::runnerSearchPath()}};
    request.endsWithParent = false;
    auto child = tessik::ChildProcess::start(std::move(request));
    if (!child) return false;
    // Kept for the process's life and never destroyed, so quitting does not end them.
    static auto* mutex = new std::mutex;
    static auto* started = new std::vector<std::unique_ptr<tessik::ChildProcess>>;
    std::lock_guard lock(*mutex);
    started->push_back(std::move(*child));
    return true;
}

}  // namespace varnel::Devices
