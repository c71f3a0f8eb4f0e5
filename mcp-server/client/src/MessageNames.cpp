#include "MessageNames.h"

namespace tessik::client {

std::string caseName(companion::CompanionMessageType type) {
    std::string raw(companion::rawValue(type));
    auto dot = raw.find('.');
    if (dot == std::string::npos) return raw;
    std::string name = raw.substr(0, dot);
    std::string rest = raw.substr(dot + 1);
    // The one initialism that is lower case in its raw text.
    if (rest.starts_with("qa")) rest.replace(0, 2, "QA");
    if (!rest.empty() && rest[0] >= 'a' && rest[0] <= 'z') rest[0] = static_cast<char>(rest[0] - 'a' + 'A');
    return name + rest;
}

}  // namespace tessik::client
