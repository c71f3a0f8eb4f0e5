/*
 * Runs the whole installer against a temporary tool home, with stub programs standing in for npm,
 * node and brew. Each fixture test sets up the stubs it needs, calls install, and compares both
 * the returned path and the full list of reported states, so a missing, extra or misplaced stage
 * fails the test. Reports wait in a manual executor until install runs them, which makes their
 * order repeatable.
 */
#include "core/setup/ClaudeInstaller.h"

#include "varnel/testing/ToolHome.h"
#include "varnel/testing/ManualExecutor.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using namespace std::chrono_literals;
using ClaudeInstaller::InstallState;
using Kind = InstallState::Kind;
using testing::ScopedEnvironment;
using testing::StubRule;
using testing::ToolHome;

const std::vector<std::string> kNpmInstall = {"install", "-g", "@anthropic-ai/claude-code"};
const std::string kClaudeScript = "#!/bin/sh\necho '2.1.0 (Claude Code)'\n";

class ClaudeInstallerTest : public ::testing::Test {
protected:
    // Runs the installer on the test's own thread. The states must still be empty when autoInstall
    // returns, and runPending then delivers them to the list. The states are appended, so a test
    // calls this once.
    std::optional<std::string> install(ClaudeInstaller::InstallLimits limits = {}) {
        auto path = ClaudeInstaller::autoInstall(mainThread, [this](InstallState state) { states.push_back(state); }, limits);
        EXPECT_TRUE(states.empty()) << "reports are posted to the main thread, not called on the worker";
        mainThread.runPending();
        return path;
    }

    ToolHome tools;
    // Declared after tools because it is built from tools.environment(); being destroyed in
    // reverse order, it also goes before the tool home does.
    ScopedEnvironment environment{tools.environment()};
    ManualExecutor mainThread;
    std::vector<InstallState> states;
};

const InstallState checking{Kind::checking, {}};
const InstallState installingNode{Kind::installingNode, {}};
const InstallState installingClaude{Kind::installingClaude, {}};

// The npm stub is there to prove a negative: its empty call log shows that the installer returned
// after the first search.
TEST_F(ClaudeInstallerTest, AlreadyPresentRunsNothing) {
    auto claude = tools.installFakeAgent().string();
    tools.installStub("npm", {});
    EXPECT_EQ(install(), claude);
    EXPECT_EQ(states, (std::vector<InstallState>{checking, InstallState::done(claude)}));
    EXPECT_TRUE(tools.calls("npm").empty());
}

// Finding node is enough to skip the Homebrew stage, so installingNode is not reported. The npm
// command then fails because the shell finds no such program, and that failure gives the npm
// message.
TEST_F(ClaudeInstallerTest, NodeWithoutNpmFailsAtThePackage) {
    tools.installStub("node", {});
    EXPECT_EQ(install(), std::nullopt);
    EXPECT_EQ(states, (std::vector<InstallState>{checking, installingClaude,
                                                 InstallState::failed(ClaudeInstaller::kNpmFailedMessage)}));
}

// The stub's npm succeeds but puts claude in npm-global/bin, which is neither a candidate folder
// nor on the runner's PATH, so the second search comes back empty.
TEST_F(ClaudeInstallerTest, ACliInstalledOffTheSearchedPathsIsNotFound) {
    tools.installStub("npm", {{.arguments = kNpmInstall, .standardOutput = "added 1 package\n",
                               .createsExecutables = {{"npm-global/bin/claude", kClaudeScript}}}});
    EXPECT_EQ(install(), std::nullopt);
    EXPECT_EQ(states, (std::vector<InstallState>{checking, installingClaude,
                                                 InstallState::failed(ClaudeInstaller::kNotFoundMessage)}));
    EXPECT_EQ(tools.calls("npm"), std::vector<std::vector<std::string>>{kNpmInstall});
}

// With no stubs installed, the lookups of npm, node and brew all fail, and the installer stops
// before it reports any install stage.
TEST_F(ClaudeInstallerTest, WithoutNodeOrHomebrewItSaysWhereToGetNode) {
    EXPECT_EQ(install(), std::nullopt);
    EXPECT_EQ(states, (std::vector<InstallState>{checking, InstallState::failed(ClaudeInstaller::kNoNodeMessage)}));
}

// Covers the longest way through. The stub brew creates npm in .local/bin, a folder on the
// runner's PATH, so the repeated npm lookup succeeds; that npm writes claude to a candidate path,
// where the final search finds it.
TEST_F(ClaudeInstallerTest, HomebrewInstallsNodeThenNpmTheCli) {
    // brew leaves an npm behind whose global install leaves claude in ~/.local/bin.
    tools.installStub("brew", {{.arguments = {"install", "node"},
                                .createsExecutables = {{".local/bin/npm", "#!/bin/sh\nmkdir -p \"$HOME/.local/bin\"\n"
                                                                          "printf '#!/bin/sh\\n' > \"$HOME/.local/bin/claude\"\n"
                                                                          "chmod +x \"$HOME/.local/bin/claude\"\n"}}}});
    auto path = install();
    EXPECT_EQ(path, (tools.localBin() / "claude").string());
    EXPECT_EQ(states, (std::vector<InstallState>{checking, installingNode, installingClaude, InstallState::done(*path)}));
}

TEST_F(ClaudeInstallerTest, AHomebrewInstallPastItsLimitFails) {
    tools.installStub("brew", {{.arguments = {"install", "node"}, .delay = 3000ms}});
    EXPECT_EQ(install({.homebrew = 0.3}), std::nullopt);
    EXPECT_EQ(states, (std::vector<InstallState>{checking, installingNode,
                                                 InstallState::failed(ClaudeInstaller::kNodeInstallFailedMessage)}));
}

TEST(ClaudeInstallerMessagesTest, NoMessageSuggestsSudo) {
    for (const char* message : {ClaudeInstaller::kNoNodeMessage, ClaudeInstaller::kNodeInstallFailedMessage,
                                ClaudeInstaller::kNpmFailedMessage, ClaudeInstaller::kNotFoundMessage})
        EXPECT_EQ(std::string(message).find("sudo"), std::string::npos) << message;
}

}  // namespace
}  // namespace varnel
