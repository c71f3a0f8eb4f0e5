#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace simkit::tools {

// Runs one `simctl` verb with its arguments (the words after "xcrun simctl") against the
// simulated device; writes what the real tool would print and returns its exit status.
int runSimctl(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace simkit::tools
