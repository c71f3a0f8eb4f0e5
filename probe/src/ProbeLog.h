#pragma once

// The probe's diagnostic lines. Every line starts with "[TessikProbe] ".
//
// - logLine(): the standard-error stream (descriptor 2). Once log capture is installed
//   that is the capture pipe, which passes the bytes on and records no entry for them.
// - probelog(): one write to probelogFd(), which log capture points at the app's own
//   standard error, so these lines bypass the pipe altogether.
// - systemLog(): the system log; only the bootstrap lines go there.
//
// logLine() and systemLog() write the control characters of their text out (a client's
// pattern, link or detail may hold line feeds), so a line stays one line: the capture
// would otherwise take the lines after a line feed for the app's own.

#include <string_view>

namespace tessik::probe {

inline constexpr std::string_view kLogTag = "[TessikProbe]";

// Writes `text` as it is (callers end it with a newline) to probelogFd(); the result is
// ignored and a partial write is not retried.
void probelog(std::string_view text);

int probelogFd();
void setProbelogFd(int fd);

// `text`, its control characters written out, and a line feed, to the standard-error stream.
void logLine(std::string_view text);
// `text`, its control characters written out, to the system log.
void systemLog(std::string_view text);

}  // namespace tessik::probe
