#pragma once

// Whole files for tests to compare.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tessik::testing {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace tessik::testing
