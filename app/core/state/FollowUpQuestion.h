#pragma once

// What a follow-up's text asks: the text without white space and line breaks at its ends.
// Blank text asks nothing; the send and the Send button both judge by this.

#include "common/Text.h"

#include <string>
#include <string_view>

namespace varnel {

inline std::string followUpQuestion(std::string_view text) { return tessik::trimmed(text); }
inline bool hasFollowUpQuestion(std::string_view text) { return !followUpQuestion(text).empty(); }

}  // namespace varnel
