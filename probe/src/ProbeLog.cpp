/*
 * Writes diagnostic lines by three routes: a raw descriptor, the standard-error stream and the
 * system log.
 */
#include "ProbeLog.h"

#include "common/QuotedText.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <syslog.h>
#include <unistd.h>

namespace tessik::probe {
namespace {
// Atomic, so one thread can redirect it while another is writing.
std::atomic<int> probelogDescriptor{STDERR_FILENO};
}  // namespace

void probelog(std::string_view text) {
    // Output stops at the first NUL byte, if there is one.
    auto length = text.find('\0');
    if (length == std::string_view::npos) length = text.size();
    [[maybe_unused]] auto written = ::write(probelogDescriptor.load(), text.data(), length);
}

int probelogFd() { return probelogDescriptor.load(); }
void setProbelogFd(int fd) { probelogDescriptor.store(fd); }

void logLine(std::string_view text) {
    auto line = withControlsEscaped(text);
    // Added after escaping, or it would be escaped too.
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void systemLog(std::string_view text) {
    auto line = withControlsEscaped(text);
    ::syslog(LOG_NOTICE, "%s", line.c_str());
}

}  // namespace tessik::probe
