#pragma once

// A running program watched from outside through /proc, as the kernel accounts for it: its
// main thread's processor time, the whole process's, its resident memory, and when its main
// thread has gone quiet.

#include <chrono>

namespace varnel::bench {

using Clock = std::chrono::steady_clock;

// Processor seconds the main thread (the one whose id is the process id) has run.
double mainThreadSeconds(int pid);
// Processor seconds of the whole process, user and system, its ended threads included.
double processSeconds(int pid);
// Processor seconds of the process and every process it started, living or ended: each
// living one's own time and the time of the children it has reaped, which the kernel adds to
// its parent's count as it reaps them (the shells of a poll, a server it runs).
double processTreeSeconds(int pid);
// Resident memory in MiB.
double residentMiB(int pid);

struct Quiet {
    bool settled;  // false: still busy at the limit
    double busySeconds;  // from the start until the main thread last ran for over a tenth of a 20 ms step (the limit)
    double mainThreadCpuSeconds;  // what the main thread ran until the wait ended
    double spanSeconds;  // from the start until the wait ended
};

// Waits until the main thread has run for less than 2 % of `window` over a whole `window`,
// at most `limit`, beyond `baseline` (the share of its time it ran while nothing happened,
// as a live run's own animation). Times count from `start`, when the main thread had run
// `startCpu`.
Quiet waitUntilQuiet(int pid, Clock::time_point start, double startCpu, std::chrono::milliseconds limit,
                     double baseline = 0, std::chrono::milliseconds window = std::chrono::milliseconds(500));

// Waits, at most `limit`, until the whole process (every thread: the renderer's too) has run
// for less than 2 % of `window` over a whole `window`. True once it has.
bool waitUntilProcessQuiet(int pid, std::chrono::milliseconds limit,
                           std::chrono::milliseconds window = std::chrono::milliseconds(1000));

// The share of its time the main thread runs over `span`, from now.
double mainThreadShare(int pid, std::chrono::milliseconds span);

}  // namespace varnel::bench
