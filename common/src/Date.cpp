/*
 * Turns a count of seconds since the Unix epoch into text, as ISO 8601 in UTC or as a clock time
 * in the local zone. Both split the count into whole seconds and milliseconds, then let the C
 * library work out the calendar fields.
 */
#include "common/Date.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

namespace tessik {

Date Date::now() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixSeconds(std::chrono::duration<double>(since).count());
}

std::string Date::toIso8601(Fraction fraction) const {
    double unix = unixSeconds();
    // floor, unlike a cast, also suits times before 1970: -0.25 gives -1 and 750 ms, so
    // 23:59:59.750 on 31 December 1969.
    double whole = std::floor(unix);
    auto millis = static_cast<int>(std::floor((unix - whole) * 1000.0));
    std::time_t seconds = static_cast<std::time_t>(whole);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1,
                                   utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    if (fraction == Fraction::Milliseconds) text += fmt::format(".{:03}", millis);
    return text + "Z";
}

std::string Date::localClockText() const {
    double unix = unixSeconds();
    // Far enough either way for any real clock, near enough for time_t and the calendar.
    constexpr double kLimit = 1e15;
    // Must come before the cast below, which is undefined for NaN, infinity or values outside
    // time_t's range.
    if (!std::isfinite(unix) || std::fabs(unix) > kLimit) return "--:--:--.---";
    double whole = std::floor(unix);
    auto millis = static_cast<int>(std::floor((unix - whole) * 1000.0));
    std::time_t seconds = static_cast<std::time_t>(whole);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return "--:--:--.---";
    return fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec, millis);
}

}  // namespace tessik
