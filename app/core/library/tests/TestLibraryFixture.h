#pragma once

// The test library's store in a temporary home, with its local folder, a project folder and
// the console it writes to.

#include "core/library/TestLibraryStore.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace varnel::library_testing {

using tessik::testing::TemporaryDirectory;
namespace fs = std::filesystem;

inline std::string readText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeText(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

class TestLibraryTest : public ::testing::Test {
protected:
    TemporaryDirectory home{"library"};
    fs::path local = home.path() / ".varnel";
    // The user's project folder, there as a chosen one is.
    fs::path project = [this] {
        auto folder = home.path() / "project";
        fs::create_directories(folder);
        return folder;
    }();
    std::ostringstream console;
    TestLibraryStore makeStore() { return TestLibraryStore(local, console); }
};

}  // namespace varnel::library_testing
