#pragma once

// Watching processes a test started indirectly (a grandchild that must not survive).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <thread>

namespace tessik::testing {

// Whether `pid` is running; a zombie nobody has reaped yet counts as ended.
inline bool isRunning(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    auto afterName = line.rfind(')');
    return afterName == std::string::npos || line.substr(afterName + 2, 1) != "Z";
}

// Polls until the process has ended, at most `limit`.
inline bool processEnds(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (isRunning(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The process id a script wrote into `file` ("echo $! > file"); waits for it at most
// `limit`, 0 when none came.
inline pid_t readPid(const std::filesystem::path& file, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        std::ifstream in(file);
        pid_t pid = 0;
        if (in >> pid && pid > 0) return pid;
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace tessik::testing
