#include "core/agent/AppLaunch.h"

#include "core/platform/AppPaths.h"
#include "core/state/PrivateFile.h"

#include <map>

namespace varnel::AppLaunch {

std::filesystem::path stagedProbePath() { return AppPaths::tmpDir() / "TessikProbe.dylib"; }
std::filesystem::path readinessMarker() { return AppPaths::tmpDir() / "tessprobe_ready"; }
std::filesystem::path launchTracePath() { return AppPaths::tmpDir() / "varnel-launch.log"; }

void llog(std::string_view message) { appendTraceLine(launchTracePath(), message); }

std::optional<SimInfo> detectBootedSimulator(const std::optional<std::string>&) { return std::nullopt; }

std::optional<SimInfo> pickBootedSimulator(std::string_view, const std::optional<std::string>&) { return std::nullopt; }

std::vector<std::filesystem::path> probeCandidates() { return {}; }

std::optional<std::filesystem::path> findProbeDylib(const std::vector<std::filesystem::path>&) { return std::nullopt; }

std::unique_lock<std::mutex> lockDevice(const std::string& deviceId) {
    static std::mutex registryMutex;
    static std::map<std::string, std::mutex> locks;
    std::mutex* lock = nullptr;
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        lock = &locks[deviceId];
    }
    return std::unique_lock<std::mutex>(*lock);
}

void launchAppWithProbe(const std::string&, bool, const std::string&, PrewarmOptions) {}

void prewarm(const std::string&, bool, const std::string&, const PrewarmOptions&) {}

void ensureFridaBridge(const std::string&, const std::string&, const SetupService::CaptureChainOptions&) {}

void keepBridge(const std::string&, const std::string&, std::unique_ptr<tessik::ChildProcess>) {}

}  // namespace varnel::AppLaunch
