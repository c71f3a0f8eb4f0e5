#include "ProcessWatch.h"

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <map>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace varnel::bench {

double mainThreadSeconds(int pid) {
    // The scheduler's own count, in nanoseconds: finer than the stat file's ticks.
    std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    file >> nanoseconds;
    return nanoseconds / 1e9;
}

namespace {

// The fields of /proc/<pid>/stat, numbered as proc(5) numbers them (3: the state); empty
// once the process is gone.
std::vector<std::string> statFields(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields count from its closing parenthesis.
    auto closing = text.rfind(')');
    if (closing == std::string::npos) return {};
    std::istringstream stream(text.substr(closing + 2));
    std::vector<std::string> fields{"", "", ""};
    for (std::string field; stream >> field;) fields.push_back(field);
    return fields;
}

double ticks(const std::vector<std::string>& fields, std::initializer_list<int> indices) {
    double sum = 0;
    for (int index : indices)
        if (static_cast<std::size_t>(index) < fields.size()) sum += std::stod(fields[index]);
    return sum / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

double processSeconds(int pid) { return ticks(statFields(pid), {14, 15}); }

double processTreeSeconds(int pid) {
    std::map<int, std::vector<int>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        auto fields = statFields(std::stoi(name));
        if (fields.size() > 4) children[std::stoi(fields[4])].push_back(std::stoi(name));
    }
    double seconds = 0;
    for (std::vector<int> next{pid}; !next.empty();) {
        int at = next.back();
        next.pop_back();
        seconds += ticks(statFields(at), {14, 15, 16, 17});
        auto found = children.find(at);
        if (found != children.end()) next.insert(next.end(), found->second.begin(), found->second.end());
    }
    return seconds;
}

double residentMiB(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("VmRSS:", 0) != 0) continue;
        return std::stod(line.substr(6)) / 1024.0;  // kB
    }
    return 0;
}

bool waitUntilProcessQuiet(int pid, std::chrono::milliseconds limit, std::chrono::milliseconds window) {
    const double allowed = 0.02 * std::chrono::duration<double>(window).count();
    for (auto deadline = Clock::now() + limit; Clock::now() < deadline;) {
        auto cpu = processSeconds(pid);
        std::this_thread::sleep_for(window);
        if (processSeconds(pid) - cpu < allowed) return true;
    }
    return false;
}

double mainThreadShare(int pid, std::chrono::milliseconds span) {
    auto cpu = mainThreadSeconds(pid);
    auto start = Clock::now();
    std::this_thread::sleep_for(span);
    return (mainThreadSeconds(pid) - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
}

Quiet waitUntilQuiet(int pid, Clock::time_point start, double startCpu, std::chrono::milliseconds limit,
                     double baseline, std::chrono::milliseconds window) {
    constexpr auto kStep = std::chrono::milliseconds(20);
    const double share = 0.02 + baseline;
    const double allowed = share * std::chrono::duration<double>(window).count();
    struct Sample {
        Clock::time_point at;
        double cpu;
    };
    std::deque<Sample> samples{{Clock::now(), mainThreadSeconds(pid)}};
    Clock::time_point lastBusy = samples.front().at;
    while (Clock::now() - start < limit) {
        std::this_thread::sleep_for(kStep);
        Sample now{Clock::now(), mainThreadSeconds(pid)};
        // A step in which the thread ran for more than a tenth of it marks it busy at that
        // moment: a single frame of a live window's animation does not (a loaded machine
        // wakes this watch late, so the tenth is of the step's real length).
        if (now.cpu - samples.back().cpu > 0.1 * std::chrono::duration<double>(now.at - samples.back().at).count())
            lastBusy = now.at;
        samples.push_back(now);
        while (samples.size() > 1 && now.at - samples[1].at >= window) samples.pop_front();
        if (now.at - samples.front().at >= window && now.cpu - samples.front().cpu < allowed) {
            // The cpu up to the last busy moment; the quiet tail counted is within the allowance.
            return Quiet{true, std::chrono::duration<double>(lastBusy - start).count(), now.cpu - startCpu,
                         std::chrono::duration<double>(now.at - start).count()};
        }
    }
    return Quiet{false, std::chrono::duration<double>(limit).count(), mainThreadSeconds(pid) - startCpu,
                 std::chrono::duration<double>(Clock::now() - start).count()};
}

}  // namespace varnel::bench
