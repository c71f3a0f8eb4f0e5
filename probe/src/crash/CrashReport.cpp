/*
 * Builds the text pieces of a crash report. The request summaries allocate strings and are
 * prepared ahead of a crash; signal names and the writer need only static text, the stack and the
 * caller's buffer. Numbers and timestamps all pass through FixedWriter::text, which alone checks
 * the capacity.
 */
#include "crash/CrashReport.h"

#include <csignal>

namespace tessik::probe {

std::string lastRequestText(const companion::TransferableNetworkRequest* newest) {
    if (!newest) return "none";
    return lastRequestText(newest->method, newest->url, newest->statusCode);
}

std::string lastRequestText(std::string_view method, std::string_view url, std::optional<std::int64_t> status) {
    return std::string(method) + " " + std::string(url) + " \u2192 " + std::to_string(status.value_or(0));
}

const char* crashSignalName(int signal) {
    switch (signal) {
    case SIGABRT: return "SIGABRT";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return nullptr;
    }
}

FixedWriter& FixedWriter::text(std::string_view text) {
    for (char c : text) {
        if (size_ == capacity_) break;
        buffer_[size_++] = c;
    }
    return *this;
}

namespace {

// Division yields the lowest digit first, so digits are collected backwards, zero-padded, then
// turned round: 7 with two digits minimum becomes '7', '0', then "07".
FixedWriter& digits(FixedWriter& writer, unsigned long long value, int minimumDigits, unsigned base) {
    char reversed[32];
    int count = 0;
    // Runs at least once, so zero still prints as "0".
    do {
        reversed[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && count < 32);
    while (count < minimumDigits && count < 32) reversed[count++] = '0';
    char ordered[32];
    for (int i = 0; i < count; ++i) ordered[i] = reversed[count - 1 - i];
    return writer.text(std::string_view(ordered, static_cast<std::size_t>(count)));
}

}  // namespace

FixedWriter& FixedWriter::decimal(unsigned long long value, int minimumDigits) { return digits(*this, value, minimumDigits, 10); }
FixedWriter& FixedWriter::hex(unsigned long long value, int minimumDigits) { return digits(*this, value, minimumDigits, 16); }

FixedWriter& FixedWriter::utcTimestamp(std::time_t seconds) {
    // Civil date from days since 1970-01-01 (H. Hinnant's algorithm): no locale, no tz files.
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 gives day 0, rest -1,
    // corrected to day -1, rest 86399 (23:59:59).
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts from 0000-03-01, which puts the leap day last in each shifted year.
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. For 2026-01-02, doy is 307 and mp 10, giving day 2, month 1,
    // and the year moves up one.
    long long mp = (5 * doy + 2) / 153;
    long long day = doy - (153 * mp + 2) / 5 + 1;
    long long month = mp < 10 ? mp + 3 : mp - 9;
    long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    decimal(static_cast<unsigned long long>(year), 4).text("-");
    decimal(static_cast<unsigned long long>(month), 2).text("-");
    decimal(static_cast<unsigned long long>(day), 2).text("T");
    decimal(static_cast<unsigned long long>(rest / 3600), 2).text(":");
    decimal(static_cast<unsigned long long>(rest / 60 % 60), 2).text(":");
    return decimal(static_cast<unsigned long long>(rest % 60), 2).text("Z");
}

}  // namespace tessik::probe
