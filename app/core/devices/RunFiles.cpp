#include "core/devices/RunFiles.h"

#include "core/platform/AppPaths.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace varnel::Devices {

namespace fs = std::filesystem;

fs::path runFile(const std::string& name) { return AppPaths::runDir() / (name + ".pid"); }

void recordProcess(const std::string& name, int pid) {
    AppPaths::makeAppFolder(runFile(name).parent_path());
    std::ofstream(runFile(name)) << pid << '\n';
}

bool endRecordedProcess(const std::string& name, const std::string& marker) {
    std::ifstream in(runFile(name));
    long pid = 0;
    bool ended = false;
    if (in >> pid && pid > 1) {
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        std::string command((std::istreambuf_iterator<char>(cmdline)), {});
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (command.find(marker) != std::string::npos) ended = ::kill(-static_cast<pid_t>(pid), SIGTERM) == 0;
    }
    std::error_code ignored;
    fs::remove(runFile(name), ignored);
    return ended;
}

}  // namespace varnel::Devices
