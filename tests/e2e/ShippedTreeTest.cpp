// The shipped tree against the one list the programs find their files by: every file is
// laid out, each program is executable, and the programs run from there alone.

#include "common/Process.h"
#include "common/ShippedLayout.h"
#include "testing/ShippedTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tessik::testing::shipped;

TEST(ShippedTree, HoldsEveryFileTheProgramsLookUp) {
    for (auto file : tessik::shipped::files()) {
        std::error_code error;
        EXPECT_TRUE(fs::is_regular_file(shipped(file), error)) << shipped(file) << " is missing";
    }
}

TEST(ShippedTree, ItsProgramsAreExecutable) {
    for (auto program : {tessik::shipped::kVarnel, tessik::shipped::kHeadless, tessik::shipped::kPromptPrinter,
                         tessik::shipped::kTessikMCP, tessik::shipped::kAxe, tessik::shipped::kBridgeScript}) {
        EXPECT_EQ(::access(shipped(program).c_str(), X_OK), 0) << shipped(program);
    }
}

// Each program starts from the tree with only a user's environment: no library of the
// build folder is missing to the loader, nothing asks for a file outside the tree.
TEST(ShippedTree, ItsProgramsStartFromThereAlone) {
    struct Case {
        std::string_view program;
        std::vector<std::string> arguments;
    };
    const Case kCases[] = {
        {tessik::shipped::kPromptPrinter, {"--plan", "Open the cart"}},
        {tessik::shipped::kAxe, {"--help"}},
    };
    for (const auto& [program, arguments] : kCases) {
        tessik::ProcessRequest request;
        request.arguments = {shipped(program).string()};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        request.workingDirectory = "/";
        request.timeout = std::chrono::seconds(30);
        auto result = tessik::runProcess(request);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->standardError.find("error while loading shared libraries"), std::string::npos)
            << program << ": " << result->standardError;
    }
}

}  // namespace
