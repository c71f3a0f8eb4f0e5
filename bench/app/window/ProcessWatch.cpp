#include "ProcessWatch.h"

#include <unistd.h>

#include <deque>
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

double processSeconds(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields count from its closing parenthesis.
    auto closing = text.rfind(')');
    if (closing == std::string::npos) return 0;
    std::istringstream fields(text.substr(closing + 2));
    std::string field;
    double user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stod(field);
        if (index == 15) {
            system = std::stod(field);
            break;
        }
    }
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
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
