#pragma once

// The pieces of a crash report. Everything used while a crash is being recorded works on
// fixed buffers without allocating, so it is safe inside a signal handler.

#include "common/Paths.h"
#include "companion/models/NetworkRecords.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tessik::probe {

using tessik::crashFileName;

// "<method> <url> → <status>" of the newest request (status 0 when it has none), or "none"
// when there is none (null).
std::string lastRequestText(const companion::TransferableNetworkRequest* newest);
std::string lastRequestText(std::string_view method, std::string_view url, std::optional<std::int64_t> status);

// The platform's name of a signal the crash capture handles, or null.
const char* crashSignalName(int signal);

// Appends text to a fixed buffer, dropping what does not fit.
class FixedWriter {
public:
    FixedWriter(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    FixedWriter& text(std::string_view text);
    FixedWriter& decimal(unsigned long long value, int minimumDigits = 1);
    FixedWriter& hex(unsigned long long value, int minimumDigits = 1);
    // ISO 8601 internet date-time in UTC with whole seconds, "2026-01-02T03:04:05Z".
    FixedWriter& utcTimestamp(std::time_t seconds);

    std::size_t size() const { return size_; }
    const char* data() const { return buffer_; }

private:
    char* buffer_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

}  // namespace tessik::probe
