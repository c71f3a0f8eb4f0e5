// The agent's instructions against the real TessikMCP: every TessikMCP tool named in the
// tool lists, the activity texts and the prompts is one that `tools/list` offers (the
// stand-in AXe present, so the device tools are listed). And the prompt printer's output
// for four typical runs, checked against golden files.

#include "core/agent/prompts/SystemPrompt.h"
#include "core/agent/prompts/ToolActivity.h"
#include "core/agent/prompts/ToolLists.h"
#include "core/agent/prompts/UserPromptBuilder.h"

#include "common/Process.h"
#include "testing/Files.h"
#include "testing/TemporaryDirectory.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using tessik::testing::TemporaryDirectory;

// As an array it counts its terminating NUL, so std::size(kPrefix) - 1 is the 16 characters to
// cut: "mcp__TessikMCP__tap" becomes "tap". The pattern in prefixedNamesIn spells the same prefix
// out again, so the two change together.
constexpr char kPrefix[] = "mcp__TessikMCP__";

// Asks a fresh TessikMCP for its tools over standard I/O; it ends when its input does.
std::set<std::string> offeredTools(const fs::path& home) {
    // One message per line. The line feeds stand in ordinary literals because a raw literal would
    // keep the backslash and the n as two characters. The notification has no id and so gets no
    // reply; the tool list is asked for under id 2, which the loop below looks for.
    const std::string requests =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"varnel-test","version":"1"}}})"
        "\n"
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
        "\n";
    tessik::ProcessRequest request;
    // The JSON and the server's path reach the shell as quoted variables, so their quotes and
    // blanks are not parsed as shell text. printf ends after writing, which closes the pipe and
    // gives the server its end of input.
    request.arguments = {"/bin/sh", "-c", "printf '%s' \"$REQUESTS\" | \"$SERVER\""};
    request.environment = {{"REQUESTS", requests},
                           {"SERVER", TESSIK_MCP_BINARY},
                           {"HOME", home.string()},
                           {"TESSIK_TMP_DIR", home.string()}};
    request.timeout = std::chrono::seconds(30);
    auto result = tessik::runProcess(request);
    // An ASSERT cannot be used in a function that returns a value, hence the recorded failure and
    // the separate return of an empty set.
    EXPECT_TRUE(result.ok());
    std::set<std::string> names;
    if (!result.ok()) return names;
    std::istringstream lines(result.value().standardOutput);
    for (std::string line; std::getline(lines, line);) {
        auto reply = nlohmann::json::parse(line, nullptr, false);
        // The discarded check must come first, since value() throws on anything but an object. A
        // message without an id counts as 0 and is passed over, like the reply to id 1.
        if (reply.is_discarded() || reply.value("id", 0) != 2) continue;
        // An error reply has no "result"; the lookups then yield null, which loops zero times and
        // leaves the set empty.
        for (const auto& tool : reply["result"]["tools"]) names.insert(tool["name"].get<std::string>());
    }
    return names;
}

std::set<std::string> prefixedNamesIn(const std::string& text) {
    // At least one name character must follow the prefix, and the name ends at the first character
    // that is not a letter, digit or underscore. Group 1 leaves the prefix out, to match the
    // server's own names.
    static const std::regex kName("mcp__TessikMCP__([A-Za-z0-9_]+)");
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), kName), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

TEST(PromptToolsEndToEnd, EveryTessikToolNamedIsOneTheServerOffers) {
    TemporaryDirectory home;
    const std::set<std::string> offered = offeredTools(home.path());
    // Stops here when the listing is empty or lacks the device tools, instead of failing once per
    // named tool below.
    ASSERT_TRUE(offered.contains("tap") && offered.contains("tessik_screen_html")) << "device tools listed";

    std::map<std::string, std::set<std::string>> named;  // where -> names
    auto addList = [&](const std::string& where, const std::vector<std::string>& tools) {
        for (const auto& tool : tools) {
            if (tool.starts_with(kPrefix)) named[where].insert(tool.substr(std::size(kPrefix) - 1));
        }
    };
    for (TestingMode mode : kAllTestingModes) {
        for (bool flag : {false, true}) {
            for (bool cli : {false, true}) {
                // `flag` is dev mode here but the probe flag in the next call, and `cli` changes
                // position too. All are plain bools, so a swapped pair would still compile.
                addList("disallowed", ToolLists::disallowed(mode, flag, cli));
                addList("allowed", ToolLists::allowed(mode, cli, flag));
            }
        }
    }
    for (auto name : ToolActivity::tessikToolsWithActivityText()) named["activity texts"].insert(std::string(name));

    std::string prompts = SystemPrompt::realDeviceNote();
    for (bool probe : {false, true}) {
        prompts += SystemPrompt::buildWithCodebase("/src", probe);
        prompts += SystemPrompt::buildSimulatorOnly(std::nullopt, std::nullopt, probe);
    }
    prompts += UserPromptBuilder::navigationPathBlock(RecordedFlow{{{"Home", "tap", "Go"}}, {}});
    named["prompts"] = prefixedNamesIn(prompts);
    // Without a floor, a pattern that found nothing would leave the loop below with no prompt
    // names to check, and the test would pass.
    EXPECT_GE(named["prompts"].size(), 20u);

    for (const auto& [where, names] : named) {
        for (const auto& name : names) EXPECT_TRUE(offered.contains(name)) << where << ": " << kPrefix << name;
    }
}

// The printer as a new user runs it. After a deliberate change of the texts, print each run
// with the same arguments into its golden file and read the difference through.
TEST(PromptPrinter, FourTypicalRunsMatchTheirGoldenFiles) {
    const std::string data = VARNEL_TEST_DATA;
    struct Run {
        const char* golden;
        std::vector<std::string> arguments;
    };
    const std::vector<Run> runs{
        {"simulator-with-probe",
         {"--plan", "Add the running shoes to the cart and check the total is 89.99", "--mode", "simulatorOnly",
          "--bundle", "com.example.shop", "--probe"}},
        {"dev-mode-without-probe",
         {"--plan", "Log in as demo and check the order history lists 3 orders", "--mode", "simulatorOnly",
          "--dev-mode", "--project", "/Users/dev/Projects/Shop", "--bundle", "com.example.shop"}},
        {"android-with-flow",
         {"--plan", "Check out the product in the cart with the saved card", "--mode", "android", "--bundle",
          "com.example.shop", "--probe", "--flow", data + "/checkout-flow.json", "--android-cli", "none"}},
        {"real-device",
         {"--plan", "Open the profile and check the email shown is demo@example.com", "--mode", "realDevice",
          "--bundle", "com.example.shop"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.golden);
        tessik::ProcessRequest request;
        request.arguments = {VARNEL_PROMPTS};
        request.arguments.insert(request.arguments.end(), run.arguments.begin(), run.arguments.end());
        request.timeout = std::chrono::seconds(30);
        auto result = tessik::runProcess(request);
        // Fatal, because value() is read next; a differing text is only an EXPECT, so the
        // remaining runs are still compared.
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value().exitStatus, 0);
        EXPECT_EQ(result.value().standardOutput,
                  tessik::testing::readFile(data + "/" + run.golden + ".golden"));
    }

    // Unlike the four runs above, this one has no --plan, and the printer must refuse it with
    // status 2 and its usage on standard error.
    tessik::ProcessRequest bad;
    bad.arguments = {VARNEL_PROMPTS, "--mode", "simulatorOnly"};
    bad.timeout = std::chrono::seconds(30);
    auto refused = tessik::runProcess(bad);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused.value().exitStatus, 2);
    EXPECT_NE(refused.value().standardError.find("usage: varnel-prompts"), std::string::npos);
}

}  // namespace
}  // namespace varnel
