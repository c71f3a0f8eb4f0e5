#pragma once

// What a plan handed over by another program (a varnel link, the inbox file) may carry into
// the session, checked before the user is asked: the plan itself, of bounded size, and a
// Figma frame link reduced to the file and the frame it names, so no other text of the link
// reaches the agent's prompt.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

inline constexpr std::size_t kMaxHandedOverPlanCharacters = 100'000;

// More than kMaxHandedOverPlanCharacters characters.
bool isTooLongToHandOver(std::string_view plan);

// A Figma frame link, https://www.figma.com/design/<file>/<name>?node-id=<a>-<b> (also
// figma.com, /file/, and a node id written a:b or a%3Ab), rebuilt as
// https://www.figma.com/<design|file>/<file>?node-id=<a>-<b>; none for anything else.
std::optional<std::string> figmaFrameLink(std::string_view url);

// How long a plan is, for the user deciding on it: "2 lines, 36 characters".
std::string planSizeText(std::string_view plan);

}  // namespace varnel
