#pragma once

#include <string>
#include <string_view>

namespace tessik::probe {

// `text` (UTF-8) in upper case by Unicode's rules, in no particular language.
std::string upperCased(std::string_view text);

}  // namespace tessik::probe
