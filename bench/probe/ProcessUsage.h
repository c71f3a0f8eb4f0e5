#pragma once

// What this process has used so far: processor time (user and system) and thread wake-ups
// (voluntary context switches of the whole process).

#include <sys/resource.h>

struct ProcessUsage {
    double cpuSeconds = 0;
    double wakeups = 0;

    static ProcessUsage now() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<double>(usage.ru_nvcsw)};
    }
};
