#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace simkit::tools {

// Runs one AXe command (the words after "axe") against the app in front on the simulated
// device, through its input channel; returns the exit status (0 done, 1 failed).
int runAxe(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace simkit::tools
