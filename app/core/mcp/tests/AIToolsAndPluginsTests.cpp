/*
 * Runs tool detection, registration, skill installation and the plug-in store against a test home
 * folder and in-memory stores, then checks the files and records they leave. The detector tests
 * share a fixture whose signer only records calls, so the number of signatures shows how often the
 * executable was copied. Configuration tests compare parsed JSON where only the meaning counts,
 * and raw text where the user's own bytes must survive. The plug-in tests open a second store over
 * the same defaults to stand for a restart.
 */
#include "core/mcp/AIToolDetector.h"
#include "core/mcp/MCPService.h"
#include "core/mcp/PluginStore.h"
#include "core/platform/SecretStore.h"
#include "core/platform/Worker.h"

#include "varnel/testing/MCPTestHome.h"
#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::MCPTestHome;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces any earlier content. The stream is a temporary that closes at the end of its statement,
// so the text is written out before the caller goes on.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Signs nothing and reports success each time; the list it keeps lets a test tell a fresh copy
// from a reused one.
class RecordingSigner final : public BinarySigner {
public:
    tessik::Result<void> signAdHoc(const fs::path& binary) override {
        signed_.push_back(binary);
        return {};
    }
    std::vector<fs::path> signed_;
};

class AIToolDetectorTest : public ::testing::Test {
protected:
    fs::path home() const { return box.tools.home(); }
    MCPTestHome box;
    RecordingSigner signer;
};

// The order matters as well as the content: other tests here pick Cursor as element 1. A
// configuration path is reported even though no such file exists yet.
TEST_F(AIToolDetectorTest, NothingInstalledGivesFiveUndetectedTools) {
    auto tools = AIToolDetector::detectAll();
    ASSERT_EQ(tools.size(), 5u);
    const std::vector<std::pair<std::string, fs::path>> expected = {
        {"claude_code", home() / ".claude.json"},   {"cursor", home() / ".cursor/mcp.json"},
        {"windsurf", home() / ".windsurf/mcp.json"}, {"codex", home() / ".codex/mcp.json"},
        {"vscode", home() / ".vscode/mcp.json"}};
    for (std::size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(tools[i].id);
        EXPECT_EQ(tools[i].id, expected[i].first);
        EXPECT_EQ(tools[i].configPath, expected[i].second.string());
        EXPECT_FALSE(tools[i].isDetected || tools[i].hasMCP || tools[i].hasSkills);
    }
}

TEST_F(AIToolDetectorTest, CursorDetection) {
    // Detects anew on each call, so the checks below see the files written between them.
    auto cursor = [] { return AIToolDetector::detectAll()[1]; };
    fs::path libraryConfig = home() / "Library/Application Support/Cursor/mcp.json";
    writeFile(libraryConfig, R"({"mcpServers":{"tessik-mcp":{}}})");
    EXPECT_FALSE(cursor().isDetected);  // a config alone is not an installed tool

    // The desktop entry is what turns detection on. The path then reported is the library one,
    // since ~/.cursor/mcp.json does not exist.
    writeFile(home() / ".local/share/applications/cursor.desktop", "[Desktop Entry]\n");
    EXPECT_TRUE(cursor().isDetected);
    EXPECT_EQ(cursor().configPath, libraryConfig.string());
    EXPECT_TRUE(cursor().hasMCP);  // the old name counts

    // The entry goes to the configuration detection found, beside the old one.
    box.installServer();
    auto outcome = AIToolDetector::installMCP("cursor", signer);
    EXPECT_TRUE(outcome.success) << outcome.message;
    auto json = nlohmann::json::parse(readFile(libraryConfig));
    EXPECT_TRUE(json["mcpServers"].contains("tessik-mcp"));
    // The command names the stable copy under ~/.varnel/bin, not the executable in the bundle
    // folder.
    EXPECT_EQ(json["mcpServers"]["TessikMCP"]["command"], (home() / ".varnel/bin/TessikMCP").string());
    EXPECT_FALSE(fs::exists(home() / ".cursor/mcp.json"));
}

TEST_F(AIToolDetectorTest, MergeKeepsOtherServersAndKeys) {
    box.installServer();
    fs::path config = home() / ".cursor/mcp.json";
    // The old entry has a command but no args. The whole-object comparison below therefore shows
    // that the entry was replaced, with nothing of the old command left.
    writeFile(config, R"({"theme":"dark","mcpServers":{"other":{"command":"x"},"TessikMCP":{"command":"old"}}})");
    auto outcome = AIToolDetector::installMCP("cursor", signer);
    EXPECT_EQ(outcome.message, "TessikMCP added to Cursor (stdio) at " + config.string());
    auto json = nlohmann::json::parse(readFile(config));
    EXPECT_EQ(json["theme"], "dark");
    EXPECT_EQ(json["mcpServers"]["other"], (nlohmann::json{{"command", "x"}}));
    EXPECT_EQ(json["mcpServers"]["TessikMCP"],
              (nlohmann::json{{"command", (home() / ".varnel/bin/TessikMCP").string()}, {"args", nlohmann::json::array()}}));

    // Neither the file nor its folder exists, so registration has to create both and start from an
    // empty configuration.
    fs::path fresh = home() / "new" / "mcp.json";
    EXPECT_TRUE(AIToolDetector::installMCPToJSON(fresh, "X", "/bin/t").success);
    EXPECT_EQ(nlohmann::json::parse(readFile(fresh)),
              (nlohmann::json{{"mcpServers", {{"TessikMCP", {{"command", "/bin/t"}, {"args", nlohmann::json::array()}}}}}}));
}

// A dotfiles link to a private config holding another server's token: the link stays, the
// file stays the user's alone, and everything but our entry keeps its bytes.
TEST_F(AIToolDetectorTest, RegistrationKeepsALinkedPrivateConfigAsItWas) {
    box.installServer();
    const std::string before =
        "{\n"
        "    \"mcpServers\": {\n"
        "        \"linear\": { \"command\": \"npx\", \"env\": {\"TOKEN\": \"s3cr\\u0065t\"} },\n"
        "        \"big\": {\"args\": [1.50, 1e3]}\n"
        "    },\n"
        "    \"editor.fontSize\": 14\n"
        "}\n";
    fs::path target = home() / "dotfiles" / "cursor-mcp.json";
    writeFile(target, before);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::path config = home() / ".cursor" / "mcp.json";
    fs::create_directories(config.parent_path());
    // A relative link target is resolved from the link's own folder, so from .cursor this reaches
    // dotfiles in the home folder.
    fs::create_symlink("../dotfiles/cursor-mcp.json", config);

    auto outcome = AIToolDetector::installMCP("cursor", signer);
    EXPECT_TRUE(outcome.success) << outcome.message;
    // Renaming a new file over the configuration path would put a plain file in place of the link,
    // and the dotfiles copy would no longer be the one in use.
    EXPECT_TRUE(fs::is_symlink(config));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::string command = (home() / ".varnel/bin/TessikMCP").string();
    // The entry follows the last server, whose line gains a comma. It takes its siblings' indent
    // of eight spaces, with its own keys two deeper.
    const std::string after =
        "{\n"
        "    \"mcpServers\": {\n"
        "        \"linear\": { \"command\": \"npx\", \"env\": {\"TOKEN\": \"s3cr\\u0065t\"} },\n"
        "        \"big\": {\"args\": [1.50, 1e3]},\n"
        "        \"TessikMCP\": {\n"
        "          \"command\": \"" + command + "\",\n"
        "          \"args\": []\n"
        "        }\n"
        "    },\n"
        "    \"editor.fontSize\": 14\n"
        "}\n";
    EXPECT_EQ(readFile(config), after);

    // Registered again: nothing to change, nothing written.
    auto written = fs::last_write_time(target);
    EXPECT_TRUE(AIToolDetector::installMCP("cursor", signer).success);
    // Equal content alone would not show this, as a rewrite with the same bytes would still move
    // the modification time.
    EXPECT_EQ(fs::last_write_time(target), written);
    EXPECT_EQ(readFile(config), after);
}

// Our entry goes where a reader looks (the last of duplicate keys), in the file's own layout.
TEST_F(AIToolDetectorTest, RegistrationEditsOnlyItsOwnEntry) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // The replaced-entry case has a neighbour whose string holds braces and an escaped quote,
    // which would mislead a search that counts braces without tracking strings. In the duplicate
    // case the parser keeps the second mcpServers, so an entry added to the first would be
    // invisible. The byte order mark must stay in front of the object.
    const Case cases[] = {
        {"empty object", "{}", R"({"mcpServers": {"TessikMCP": {"command":"/bin/t","args":[]}}})"},
        {"no servers, one line", R"({"a":1})",
         R"({"a":1, "mcpServers": {"TessikMCP": {"command":"/bin/t","args":[]}}})"},
        {"empty servers", "{\"mcpServers\": {} }\n", "{\"mcpServers\": {\"TessikMCP\":{\"command\":\"/bin/t\",\"args\":[]}} }\n"},
        {"old entry replaced", R"({"mcpServers":{"TessikMCP":"old","x":{"s":"}\"{"}}})",
         "{\"mcpServers\":{\"TessikMCP\":{\n  \"command\": \"/bin/t\",\n  \"args\": []\n},\"x\":{\"s\":\"}\\\"{\"}}}"},
        {"duplicate servers, last counts", R"({"mcpServers":{},"mcpServers":{"y":2}})",
         R"({"mcpServers":{},"mcpServers":{"y":2, "TessikMCP": {"command":"/bin/t","args":[]}}})"},
        {"byte order mark", "\xEF\xBB\xBF{}", "\xEF\xBB\xBF{\"mcpServers\":{\"TessikMCP\":{\"command\":\"/bin/t\",\"args\":[]}}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path config = home() / "tool" / "mcp.json";
        writeFile(config, c.before);
        auto outcome = AIToolDetector::installMCPToJSON(config, "Tool", "/bin/t");
        EXPECT_TRUE(outcome.success) << outcome.message;
        auto text = readFile(config);
        // Comments are not ignored in this parse, so the result must be strict JSON. It checks the
        // meaning; the comparison below checks the text.
        EXPECT_EQ(nlohmann::json::parse(text, nullptr, true, false)["mcpServers"]["TessikMCP"],
                  (nlohmann::json{{"command", "/bin/t"}, {"args", nlohmann::json::array()}}));
        // Whitespace aside, the edit is exactly the expected one.
        auto squeeze = [](std::string t) {
            std::string out;
            bool inString = false;
            for (std::size_t i = 0; i < t.size(); ++i) {
                // A quote after a backslash does not end a string, so "}\"{" counts as one string
                // and its characters are all kept.
                if (t[i] == '"' && (i == 0 || t[i - 1] != '\\')) inString = !inString;
                if (inString || (t[i] != ' ' && t[i] != '\n')) out += t[i];
            }
            return out;
        };
        EXPECT_EQ(squeeze(text), squeeze(c.after));
    }
}

// Registers into a config holding `text`, which must be refused and kept whole, with a copy;
// the refusal's message.
std::string refusedWithABackup(const fs::path& config, const std::string& text) {
    // Overwrites whatever an earlier step left at the path, so one test can call this repeatedly
    // on the same file.
    writeFile(config, text);
    auto outcome = AIToolDetector::installMCPToJSON(config, "Tool", "/bin/t");
    EXPECT_FALSE(outcome.success);
    EXPECT_NE(outcome.message.find(".bak"), std::string::npos) << outcome.message;
    EXPECT_EQ(readFile(config), text);
    // With repeated calls on one path, the copy must hold the text just refused, not that of an
    // earlier refusal.
    EXPECT_EQ(readFile(config.string() + ".bak"), text);
    return outcome.message;
}

// A file we cannot read as a plain object is never rewritten: its content would be lost.
TEST_F(AIToolDetectorTest, ACommentedConfigIsRefusedWithABackup) {
    // Three different reasons to refuse: a comment before the object, a top level that is an
    // array, and an mcpServers value that is not an object.
    const std::string cases[] = {"// my servers\n{\"mcpServers\":{}}\n", "[1,2]", R"({"mcpServers":[]})"};
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        refusedWithABackup(home() / "tool" / "mcp.json", text);
    }
}

// Safe form: the files Varnel rewrites name a few servers in a few KB, yet one of 8 MB (a
// wide object of 700 000 members) was read into a tree and edited whole. Past 1 MiB a file
// is left unchanged with the reason, and its copy kept.
TEST_F(AIToolDetectorTest, SafeFormAConfigPastOneMiBIsLeftUnchanged) {
    fs::path config = home() / "tool" / "mcp.json";
    // Trailing spaces keep the JSON valid, so the size alone decides: the 17 characters of the
    // object are filled up to the wanted length.
    auto padded = [](std::size_t size) {
        std::string text = R"({"mcpServers":{}})";
        text.resize(size, ' ');
        return text;
    };
    // The limit is inclusive: 1048576 bytes are accepted, and one byte more is refused.
    writeFile(config, padded(1024 * 1024));
    EXPECT_TRUE(AIToolDetector::installMCPToJSON(config, "Tool", "/bin/t").success);
    auto message = refusedWithABackup(config, padded(1024 * 1024 + 1));
    EXPECT_NE(message.find("larger than 1048576 bytes"), std::string::npos) << message;
}

TEST_F(AIToolDetectorTest, StableCopyIsRefreshedWhenTheSourceChanges) {
    // With no executable in the bundle folder there is nothing to copy, so no path comes back.
    EXPECT_FALSE(AIToolDetector::ensureBinaryAtStablePath(signer));
    std::string source = box.installServer();
    auto stable = AIToolDetector::ensureBinaryAtStablePath(signer);
    ASSERT_TRUE(stable);
    EXPECT_EQ(readFile(*stable), readFile(source));
    EXPECT_EQ(signer.signed_.size(), 1u);

    EXPECT_EQ(AIToolDetector::ensureBinaryAtStablePath(signer), stable);
    EXPECT_EQ(signer.signed_.size(), 1u);  // unchanged: no copy, no signature

    std::ofstream(source) << "#!/bin/sh\necho v2\n";  // same idea, new bytes
    EXPECT_EQ(AIToolDetector::ensureBinaryAtStablePath(signer), stable);
    EXPECT_EQ(readFile(*stable), "#!/bin/sh\necho v2\n");
    // New bytes mean a new copy, and that copy is signed again. The path stays the same, so
    // registrations that name it remain valid.
    EXPECT_EQ(signer.signed_.size(), 2u);
    // No partial file may stay beside the stable copy after a refresh.
    EXPECT_FALSE(fs::exists(*stable + ".new"));
}

// Claude Code gets the application's own executable, the same registration the heal keeps.
TEST_F(AIToolDetectorTest, ClaudeCodeRegistrationIsTheCanonicalOne) {
    box.tools.installFakeAgent();
    std::string path = box.installServer();
    EXPECT_EQ(AIToolDetector::installMCP("claude_code", signer),
              (AIToolDetector::Outcome{true, "TessikMCP added to Claude Code (stdio)"}));
    // The heal runs straight after the registration and must already be content with it. Its
    // message names the path from installServer, not the stable copy that the JSON configurations
    // use.
    EXPECT_EQ(MCPService::healTessikMCPRegistration(),
              (MCPService::HealOutcome{true, "Healthy — registered at " + path}));
    EXPECT_EQ(AIToolDetector::installMCP("nope", signer), (AIToolDetector::Outcome{false, "Unknown tool: nope"}));
}

TEST_F(AIToolDetectorTest, SkillTexts) {
    // This has to come before SKILL.md is written below, as it checks the answer when the skill is
    // missing.
    EXPECT_EQ(AIToolDetector::installSkill("cursor"), (AIToolDetector::Outcome{false, "SKILL.md not found in bundle"}));
    writeFile(box.bundle() / "Skill" / "SKILL.md", "skill\n");
    EXPECT_EQ(AIToolDetector::installSkill("cursor"), (AIToolDetector::Outcome{true, "Varnel rules installed for Cursor"}));
    // The rules file takes the skill text unchanged; only its name and place suit Cursor.
    EXPECT_EQ(readFile(home() / ".cursor/rules/varnel.mdc"), "skill\n");
    EXPECT_TRUE(AIToolDetector::installSkill("codex").success);
    EXPECT_TRUE(AIToolDetector::installSkill("claude_code").success);
    EXPECT_EQ(AIToolDetector::installSkill("vscode").message, "Skills not supported for vscode yet");
    fs::create_directories(home() / ".cursor");
    EXPECT_TRUE(AIToolDetector::detectAll()[1].hasSkills);
}

// Settings and plug-in store share one in-memory defaults store, so a second PluginStore over it
// reads what the first one saved.
class PluginStoreTest : public ::testing::Test {
protected:
    PluginStoreTest() {
        settings = std::make_unique<UserSettings>(UserSettings::Services{defaults, secrets, executor, worker, nullptr});
    }
    // Only the id and name vary. The fixed command and transport come back in the server entry
    // that an installation is expected to create.
    MCPPlugin plugin(std::string id, std::string name) {
        return MCPPlugin{std::move(id), std::move(name), "d", "a", {MCPPlugin::Category::testing}, "npx load", "stdio",
                         "i", std::nullopt, false};
    }
    // Reads the stored JSON directly, so it checks what was saved and not what the store holds in
    // memory. A missing key and an empty array both give an empty list.
    std::vector<std::string> storedIds() {
        auto data = defaults.data(PluginStore::kInstalledKey);
        if (!data) return {};
        std::vector<std::string> ids = nlohmann::json::parse(tessik::stringFromBytes(*data));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    MemoryDefaultsStore defaults;
    MemorySecretStore secrets;
    ManualExecutor executor;
    ManualWorker worker;
    // Declared last, so it is destroyed before the stores, executor and worker it was built with.
    std::unique_ptr<UserSettings> settings;
};

TEST_F(PluginStoreTest, InstallUninstallAndOwnership) {
    auto load = plugin("load", "Load Tester");
    auto mine = plugin("mine", "Mine");
    // The plug-in named Mine asks for the server name "mine", which this entry already has. Its
    // own command and its disabled state would show any overwrite.
    settings->setCustomMCPs({CustomMCP{"mine", "my own command", "stdio", false}});
    PluginStore store(defaults, {load, mine});

    EXPECT_TRUE(store.install(load, *settings));
    EXPECT_TRUE(store.install(load, *settings));  // twice: one server, one id
    EXPECT_TRUE(store.install(mine, *settings));  // the name is taken by the user's server
    // Three installations leave two servers: the user's, untouched, and load-tester, made from the
    // name Load Tester and enabled.
    EXPECT_EQ(settings->customMCPs(), (std::vector<CustomMCP>{{"mine", "my own command", "stdio", false},
                                                              {"load-tester", "npx load", "stdio", true}}));
    EXPECT_EQ(storedIds(), (std::vector<std::string>{"load", "mine"}));
    EXPECT_TRUE(store.plugins()[0].isInstalled && store.plugins()[1].isInstalled);
    EXPECT_FALSE(store.isInstalling());

    // Read back at start; uninstall removes only what the plug-in created.
    PluginStore reopened(defaults, {load, mine});
    // Ownership has to be read back along with the ids: without it, uninstalling load below would
    // leave load-tester in the settings.
    EXPECT_EQ(reopened.installedPluginIds(), (std::set<std::string>{"load", "mine"}));
    EXPECT_TRUE(reopened.plugins()[0].isInstalled);
    // No ownership was recorded for this one, so its id goes while the user's server stays.
    reopened.uninstall(mine, *settings);
    reopened.uninstall(load, *settings);
    EXPECT_EQ(settings->customMCPs(), (std::vector<CustomMCP>{{"mine", "my own command", "stdio", false}}));
    EXPECT_TRUE(storedIds().empty());
    EXPECT_FALSE(reopened.plugins()[0].isInstalled);
}

TEST(MCPPluginCoding, StrictCategoryAndOptionalUrl) {
    // The %s is replaced by a category before each decode; everything else is valid, so the
    // category alone decides the result. There is no url key.
    const std::string entry =
        R"({"id":"a","name":"A","description":"d","author":"x","category":"%s","installCommand":"c","transport":"stdio","icon":"i","isInstalled":false})";
    auto withCategory = [&](const std::string& category) {
        std::string text = entry;
        text.replace(text.find("%s"), 2, category);
        return tessik::json::decodeText<MCPPlugin>(text);
    };
    // The match is exact: an unknown label, the enumerator's own spelling and a label in the wrong
    // case all make the whole entry fail.
    for (const auto& bad : {"Tools", "testing", "dev tools"}) EXPECT_FALSE(withCategory(bad)) << bad;
    auto good = withCategory("Dev Tools");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->category.value, MCPPlugin::Category::devtools);
    auto encoded = tessik::json::encodeText(*good);
    ASSERT_TRUE(encoded);
    // An absent url is left out of the text, not written as null.
    EXPECT_EQ(encoded->find("\"url\""), std::string::npos);
    // Unlike url, the other keys are not all optional: an id alone does not decode.
    EXPECT_FALSE(tessik::json::decodeText<MCPPlugin>(R"({"id":"a"})"));

    auto catalogue = builtInPluginCatalogue();
    // A lower bound, so the catalogue can grow without a change here.
    EXPECT_GE(catalogue.size(), 3u);
}

}  // namespace
}  // namespace varnel
