#pragma once

// One line to the console in one write. Varnel's threads print beside each other; a line
// streamed in pieces could be cut by another's, and tests and users read these lines whole.

#include <iostream>
#include <sstream>
#include <string>

namespace varnel {

template <typename... Parts>
void printLine(std::ostream& out, const Parts&... parts) {
    std::ostringstream line;
    (line << ... << parts);
    line << '\n';
    out << line.str() << std::flush;
}

}  // namespace varnel
