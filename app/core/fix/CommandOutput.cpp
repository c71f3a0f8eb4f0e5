/*
 * Collects a command's output line by line while holding just its beginning and its end in memory.
 * `addLine` fills `head_` up to `kKeep` bytes and keeps `tail_` rolling; both readers take the
 * same lock and return copies. Once output has been left out, they also drop a UTF-8 character cut
 * at the edge.
 */
#include "core/fix/CommandOutput.h"

namespace varnel {

namespace {

// Drops a character cut in two at the end (`atEnd`) or at the start of `text`.
void dropCutCharacter(std::string& text, bool atEnd) {
    auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    if (atEnd) {
        for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
            unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
            if (isContinuation(static_cast<char>(c))) continue;
            // The lead byte tells how long the character should be. If "é" lost its second byte,
            // `length` is 2 and `back` is 1, so that one byte goes.
            std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back) text.resize(text.size() - back);
            break;
        }
    } else {
        std::size_t skip = 0;
        while (skip < text.size() && skip < 3 && isContinuation(text[skip])) ++skip;
        text.erase(0, skip);
    }
}

}  // namespace

void CommandOutput::addLine(std::string_view line) {
    std::lock_guard lock(mutex_);
    std::string piece = started_ ? "\n" : "";
    started_ = true;
    piece += line;
    if (head_.size() < kKeep) head_.append(piece, 0, kKeep - head_.size());
    total_ += piece.size();
    complete_ = total_ <= kKeep;
    tail_ += piece;
    // Waiting for twice `kKeep` spares moving the bytes on each line, so `tail_` may hold up to 2
    // * `kKeep`.
    if (tail_.size() > 2 * kKeep) tail_.erase(0, tail_.size() - kKeep);
}

std::string CommandOutput::head() const {
    std::lock_guard lock(mutex_);
    std::string text = head_;
    if (!complete_) dropCutCharacter(text, true);
    return text;
}

std::string CommandOutput::tail() const {
    std::lock_guard lock(mutex_);
    // While everything fits, `head_` is the whole output.
    std::string text = complete_ ? head_ : tail_;
    if (!complete_) dropCutCharacter(text, false);
    return text;
}

}  // namespace varnel
