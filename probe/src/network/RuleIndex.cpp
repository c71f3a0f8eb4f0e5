#include "network/RuleIndex.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tessik::probe {

std::uint32_t RuleIndex::pieceAt(std::string_view text, std::size_t at) {
    std::uint32_t piece = 0;
    std::memcpy(&piece, text.data() + at, kPiece);
    return piece;
}

std::size_t RuleIndex::filterBit(std::uint32_t piece) {
    return static_cast<std::size_t>((piece * 2654435761u) >> 20) % (64 * 64);
}

RuleIndex::RuleIndex(const std::vector<std::string_view>& requiredTexts) {
    for (std::uint32_t rule = 0; rule < requiredTexts.size(); ++rule) {
        auto text = requiredTexts[rule];
        if (text.size() < kPiece) {
            always_.push_back(rule);
            continue;
        }
        // The piece with the fewest rules so far, so that rules sharing a common part
        // ("/api/", ".com/") still spread over the pieces that tell them apart.
        std::uint32_t best = 0;
        std::size_t bestCount = std::numeric_limits<std::size_t>::max();
        for (std::size_t at = 0; at + kPiece <= text.size() && bestCount > 0; ++at) {
            auto piece = pieceAt(text, at);
            auto found = byPiece_.find(piece);
            auto count = found == byPiece_.end() ? 0 : found->second.size();
            if (count < bestCount) {
                best = piece;
                bestCount = count;
            }
        }
        byPiece_[best].push_back(rule);
        auto bit = filterBit(best);
        filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

void RuleIndex::candidates(std::string_view url, std::vector<std::uint32_t>& out) const {
    out.assign(always_.begin(), always_.end());
    if (byPiece_.empty() || url.size() < kPiece) return;
    for (std::size_t at = 0; at + kPiece <= url.size(); ++at) {
        auto piece = pieceAt(url, at);
        auto bit = filterBit(piece);
        if (!(filter_[bit / 64] >> (bit % 64) & 1)) continue;
        auto found = byPiece_.find(piece);
        if (found != byPiece_.end()) out.insert(out.end(), found->second.begin(), found->second.end());
    }
    // A piece the URL holds twice files its rules twice; and the order is the rules' order.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace tessik::probe
