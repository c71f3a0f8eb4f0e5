#pragma once

#include <compare>
#include <string>

namespace tessik {

// A moment in time, held as seconds since 2001-01-01T00:00:00Z (the reference date
// every date on the companion link is counted from), fractions kept.
class Date {
public:
    // Seconds between 1970-01-01T00:00:00Z and the reference date.
    static constexpr double kReferenceDateUnixSeconds = 978307200.0;

    constexpr Date() = default;
    static constexpr Date fromReferenceSeconds(double seconds) { return Date(seconds); }
    static constexpr Date fromUnixSeconds(double seconds) { return Date(seconds - kReferenceDateUnixSeconds); }
    static Date now();

    constexpr double referenceSeconds() const { return seconds_; }
    constexpr double unixSeconds() const { return seconds_ + kReferenceDateUnixSeconds; }

    // ISO 8601 in UTC, "2001-01-01T00:00:00Z"; with Fraction::Milliseconds ".123" before the Z.
    enum class Fraction { None, Milliseconds };
    std::string toIso8601(Fraction fraction = Fraction::None) const;
    // "HH:mm:ss.SSS" on a 24-hour clock in the local time zone, milliseconds cut;
    // "--:--:--.---" for a date beyond what the calendar functions take.
    std::string localClockText() const;

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds) : seconds_(seconds) {}
    double seconds_ = 0;
};

}  // namespace tessik
