#pragma once

// A benchmark program that plays the Claude Code tool for itself: started as the tool, it
// writes assistant texts carrying the monotonic time of their writing, 2 ms apart, so the
// caller can measure how long each line takes to reach it.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace bench {

inline std::int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The running program's own path, to start it again as the tool.
inline std::string selfPath() {
    char buffer[4096];
    auto length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// Writes `lines` texts, each `prefix` then the time in nanoseconds, after a session line when
// `sessionFirst`, and a closing result; the tool's exit status.
inline int actAsStampedClaude(int lines, const char* prefix, bool sessionFirst) {
    if (sessionFirst) std::printf(R"({"type":"system","session_id":"bench"})" "\n");
    for (int i = 0; i < lines; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::printf(R"({"type":"assistant","message":{"content":[{"type":"text","text":"%s%lld"}]}})" "\n", prefix,
                    static_cast<long long>(nowNanoseconds()));
        std::fflush(stdout);
    }
    std::printf(R"({"type":"result","result":"done"})" "\n");
    return 0;
}

}  // namespace bench
