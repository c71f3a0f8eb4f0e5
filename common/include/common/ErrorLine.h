#pragma once

// Our programs' diagnostic lines on standard error.

#include <string_view>

namespace tessik {

// `line` with its control characters written out (withControlsEscaped: outside text in it can
// neither end the line nor drive a terminal), and a line feed, in one write, so that lines
// from several threads never interleave.
void writeErrorLine(std::string_view line);

}  // namespace tessik
