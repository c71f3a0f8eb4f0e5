#include "core/agent/ClaudeLaunch.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace varnel {
namespace {

// Deviation: the prompts are no arguments (other users read those in /proc, and the kernel
// bounds each): the plan goes on standard input, the system prompt in a private file.
TEST(ClaudeLaunch, FifteenArgumentsInTheirOrderWithoutTheKeyOrThePrompts) {
    TestConfig config;
    config.maxTurns = 42;
    config.model = AgentModel::opus;
    config.anthropicAPIKey = "sk-ant-secret";
    PreparedRun run{"/bin/claude", "Test the login; rm -rf $(HOME) \"x\"", true,
                    {"Bash", "Write"}, {"mcp__TessikMCP__tap", "Read"}};
    auto arguments = ClaudeLaunch::runArguments(config, run, "/private/system-prompt.txt");
    const std::vector<std::string> expected{
        "/bin/claude", "-p", "--verbose", "--output-format", "stream-json",
        "--dangerously-skip-permissions", "--max-turns", "42", "--model", "opus", "--system-prompt-file",
        "/private/system-prompt.txt", "--disallowed-tools", "Bash,Write", "--allowed-tools", "mcp__TessikMCP__tap,Read"};
    EXPECT_EQ(arguments, expected);
    for (const auto& argument : arguments) EXPECT_EQ(argument.find("sk-ant"), std::string::npos);
}

TEST(ClaudeLaunch, TheSystemPromptFileIsPrivateAndGoesWithItsObject) {
    tessik::testing::TemporaryDirectory tmp;
    std::filesystem::path file;
    {
        ClaudeLaunch::PrivateTextFile prompt(tmp.path(), "You test apps.");
        file = prompt.path();
        ASSERT_FALSE(file.empty());
        std::ifstream in(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "You test apps.");
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST(ClaudeLaunch, EnvironmentPutsToolFoldersFirstAndTheKeyOnlyWhenSet) {
    auto changes = ClaudeLaunch::environment(std::string("/home/u"), std::string("/usr/bin:/bin"), std::string("k1"));
    EXPECT_EQ(changes["PATH"], "/home/u/.local/bin:/home/u/.claude/bin:/opt/homebrew/bin:/usr/local/bin:"
                               "/home/u/Library/Android/sdk/platform-tools:/usr/bin:/bin");
    EXPECT_EQ(changes["ANTHROPIC_API_KEY"], "k1");
    EXPECT_EQ(changes.size(), 2u);

    auto bare = ClaudeLaunch::environment(std::nullopt, std::nullopt, std::string());
    EXPECT_EQ(bare["PATH"], "/.local/bin:/.claude/bin:/opt/homebrew/bin:/usr/local/bin:/Library/Android/sdk/platform-tools:");
    EXPECT_EQ(bare.count("ANTHROPIC_API_KEY"), 0u);
}

TEST(ClaudeLaunch, WorkingFolderIsTheProjectOrACreatedTemporaryOne) {
    tessik::testing::TemporaryDirectory tmp;
    TestConfig config;
    EXPECT_EQ(ClaudeLaunch::workingFolder(config, tmp.path()), tmp.path() / "varnel");
    EXPECT_TRUE(std::filesystem::is_directory(tmp.path() / "varnel"));
    config.projectPath = "/no/such/project";
    EXPECT_EQ(ClaudeLaunch::workingFolder(config, tmp.path()), "/no/such/project");
}

}  // namespace
}  // namespace varnel
