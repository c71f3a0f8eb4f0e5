#pragma once

// The named colours that rules hand to views (status, badges, accents). A view turns one
// into its design-system token, so the core never holds colour values of its own.

namespace varnel {

enum class DsColor {
    neonGreen,
    neonBlue,
    neonPurple,
    neonPink,
    neonAmber,
    neonRed,
    textPrimary,
    textSecondary,
    textTertiary,
    textGhost,
    // The platform's standard colours, for the few rows that use them instead of tokens.
    standardBlue,
    standardPurple,
    standardGreen,
    standardOrange,
    standardRed,
    standardSecondary,  // the standard secondary label colour
};

// A colour drawn at an opacity of its own.
struct DsColorAt {
    DsColor color;
    double opacity = 1.0;
    bool operator==(const DsColorAt&) const = default;
};

}  // namespace varnel
