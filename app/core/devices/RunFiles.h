#pragma once

// Long-lived helpers we start (USB tunnels, capture bridges) are known by pid files under
// ~/.varnel/run, so we end only our own, never by a pattern over every process.

#include <filesystem>
#include <string>

namespace varnel::Devices {

std::filesystem::path runFile(const std::string& name);
// Records the process group `pid` under `name`.
void recordProcess(const std::string& name, int pid);
// Ends the group recorded under `name` when its command line still holds `marker` (a pid
// reused by anything else is left alone), and forgets it. True when something was ended.
bool endRecordedProcess(const std::string& name, const std::string& marker);

}  // namespace varnel::Devices
