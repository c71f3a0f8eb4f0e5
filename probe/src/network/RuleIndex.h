#pragma once

// Which rules of a list can match a URL, found without trying every rule: each rule with a
// text that every URL it matches contains is filed under one four-byte piece of that text,
// and a URL looks up only the pieces it holds. Rules without such a text (a regular
// expression with no plain text that is sure, a pattern shorter than a piece) are always
// candidates. A lookup costs about the URL's length, however many rules there are.

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessik::probe {

class RuleIndex {
public:
    // `requiredTexts[i]`: the text every URL rule i matches contains; empty when none is known.
    explicit RuleIndex(const std::vector<std::string_view>& requiredTexts = {});

    // The positions of the rules that may match `url`, ascending: the only ones worth trying.
    void candidates(std::string_view url, std::vector<std::uint32_t>& out) const;

private:
    static constexpr std::size_t kPiece = 4;
    static std::uint32_t pieceAt(std::string_view text, std::size_t at);
    static std::size_t filterBit(std::uint32_t piece);

    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> byPiece_;
    std::vector<std::uint32_t> always_;
    // One bit per hashed piece that has rules: most pieces of a URL have none, and a bit
    // test is cheaper than a lookup.
    std::array<std::uint64_t, 64> filter_{};
};

}  // namespace tessik::probe
