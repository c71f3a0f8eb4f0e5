#pragma once

// The product as this build installed it (the shipped tree, laid out by the install step):
// end-to-end tests start every program from here, and add, move or copy nothing in it.

#include "common/ShippedLayout.h"

#include <filesystem>
#include <string_view>

namespace tessik::testing {

std::filesystem::path shippedTree();

// A file of the shipped tree, e.g. shipped(tessik::shipped::kTessikMCP).
inline std::filesystem::path shipped(std::string_view file) { return shippedTree() / file; }

}  // namespace tessik::testing
