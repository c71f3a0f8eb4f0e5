// The settings drawer end to end, as a new user meets it (and the onboarding's key field beside
// the drawer's): the real Varnel on a virtual display, in a temporary HOME whose `claude` is the
// fake agent, with a Cursor configuration holding another server and a local backend. Clicks
// and keys go through the X server; the drawer's outside pieces are the real ones: tool
// detection, the Cursor install, `claude mcp add|list`, the working MCP configuration, the
// secrets file and the feedback request.
#include "VarnelProgram.h"

#include "core/platform/AtomicWriter.h"
#include "core/settings/ServiceSettings.h"

#include "varnel/testing/FakeBackend.h"

#include "testing/Files.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;
using testing::readJson;

class SettingsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through with-display.sh";
        auto claude = tools.installFakeAgent();
        ASSERT_TRUE(writeFileAtomically(tools.home() / ".cursor" / "mcp.json",
                                        R"({"mcpServers": {"other": {"command": "/usr/bin/other-mcp"}}})"));
        // Past the onboarding, with Claude Code chosen and the backend set.
        ASSERT_TRUE(testing::storeSettings(tools, {
            {"hasCompletedOnboarding", {{"bool", true}}},
            {"claudeCLIPath", {{"text", claude.string()}}},
            {"selectedAIProvider", {{"text", "claudeCLI"}}},
            {"selectedToolName", {{"text", "Claude Code"}}},
            {"tessikMCPURL", {{"text", "http://localhost:" + std::to_string(varnel.port())}}},
            {ServiceSettings::kBackendURLKey, {{"text", backend->baseURL()}}},
        }));
    }

    json cursorServers() const { return readJson(tools.home() / ".cursor" / "mcp.json")["mcpServers"]; }
    bool registered(const std::string& name) const {
        auto list = readJson(tools.home() / ".fake-claude" / "registrations.json");
        if (!list.is_array()) return false;
        for (const auto& entry : list)
            if (entry.value("name", "") == name) return true;
        return false;
    }
    // The drawer's controller, as its view sees it.
    // The drawer's view sits in the loader that loads it from its file.
    json drawer(const std::string& path) { return varnel.property("settingsDrawer", "contentItem.item.drawer." + path); }
    bool drawerOpen() { return varnel.property("settingsDrawer", "openness") == json(1); }
    // A folder where the secrets file goes: nothing can be saved there.
    fs::path blockTheSecretStore() const {
        auto const secrets = tools.home() / ".config" / "varnel" / "secrets.json";
        fs::create_directories(secrets / "in-the-way");
        return secrets;
    }
    // What the drawer says under a key field when the store at `secrets` cannot save the key.
    static std::string keptKeyNotice(const fs::path& secrets) {
        return "The API key could not be saved in the secret store (" + secrets.string() +
               ": the file there could not be read nor set aside). It is kept in the settings file, and Varnel "
               "tries again at its next start.";
    }

    testing::ToolHome tools;
    std::unique_ptr<testing::FakeBackend> backend = std::make_unique<testing::FakeBackend>();
    testing::VarnelProgram varnel{tools};
};

TEST_F(SettingsEndToEndTest, ToolsIntegrationsACustomServerFeedbackAndReset) {
    ASSERT_TRUE(varnel.start());

    // Opening Settings (Ctrl+,) lists Claude Code and Cursor.
    ASSERT_TRUE(varnel.keysUntil({"ctrl+comma"}, [&] { return drawerOpen(); }));
    ASSERT_TRUE(varnel.click("header_ai_provider"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("tool_cursor"); })) << varnel.output();
    EXPECT_TRUE(varnel.shown("tool_claude_code"));
    EXPECT_TRUE(varnel.shown("modelBlock"));

    // The provider key field has a box; a click focuses it and the typed key is stored, as a
    // secret (the field was 0 pixels high: nothing to click, nothing typed).
    auto keyField = varnel.item("anthropicProvider/providerKeyField");
    EXPECT_GE(keyField.value("height", 0.0), 20.0) << keyField.dump();
    ASSERT_TRUE(varnel.scrollTo("settingsScroll", "anthropicProvider/providerKeyField"));
    ASSERT_TRUE(varnel.click("anthropicProvider/providerKeyField"));
    ASSERT_TRUE(varnel.type("sk-ant-api03-drawer"));
    ASSERT_TRUE(eventually([&] {
        auto secrets = readJson(tools.home() / ".config" / "varnel" / "secrets.json");
        return secrets.is_object() && secrets.value("anthropicAPIKey", "") == "sk-ant-api03-drawer";
    })) << varnel.output();
    EXPECT_EQ(testing::storedSetting(tools, "anthropicAPIKey"), "") << "never in the settings file";

    // Cursor: the TessikMCP entry beside the other server, and no model picker.
    ASSERT_TRUE(varnel.click("tool_cursor"));
    ASSERT_TRUE(eventually([&] { return cursorServers().contains("TessikMCP"); })) << varnel.output();
    EXPECT_EQ(cursorServers()["other"]["command"], "/usr/bin/other-mcp");
    EXPECT_EQ(cursorServers()["TessikMCP"]["command"], (tools.home() / ".varnel" / "bin" / "TessikMCP").string());
    EXPECT_TRUE(eventually([&] { return testing::storedSetting(tools, "selectedToolName") == "Cursor"; }));
    EXPECT_TRUE(eventually([&] { return !varnel.shown("modelBlock"); }));

    // "Install Enabled" with Figma and Linear on: both registered with the fake agent, green dots.
    ASSERT_TRUE(varnel.click("header_integrations"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("installEnabled"); }));
    for (const char* toggle : {"toggle_Figma MCP", "toggle_Linear MCP"}) {
        if (!varnel.item(toggle).value("checked", false)) {
            ASSERT_TRUE(varnel.click(toggle));
        }
    }
    ASSERT_TRUE(varnel.click("installEnabled"));
    ASSERT_TRUE(eventually([&] { return registered("figma-desktop") && registered("linear-server"); }))
        << readJson(tools.home() / ".fake-claude" / "registrations.json").dump() << varnel.output();
    EXPECT_TRUE(eventually([&] {
        return drawer("figmaHealth.state") == "ready" && drawer("linearHealth.state") == "ready" &&
               drawer("isInstalling") == false;
    })) << drawer("figmaHealth").dump() << drawer("linearHealth").dump();

    // A typed custom server reaches the working configuration at the next showing's check.
    ASSERT_TRUE(varnel.click("addCustomMCP"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("customRow0"); }));
    ASSERT_TRUE(varnel.click("customName"));
    ASSERT_TRUE(varnel.type("docs"));
    ASSERT_TRUE(varnel.click("customCommand"));
    ASSERT_TRUE(varnel.type("/usr/bin/docs-mcp --stdio"));
    ASSERT_TRUE(eventually([&] { return varnel.text("customCommand") == "/usr/bin/docs-mcp --stdio"; }))
        << varnel.item("customCommand").dump();
    EXPECT_EQ(varnel.text("customName"), "docs");
    ASSERT_TRUE(varnel.keys({"Escape"}));
    ASSERT_TRUE(eventually([&] { return varnel.property("settingsDrawer", "openness") == json(0); }));
    ASSERT_TRUE(varnel.keysUntil({"ctrl+comma"}, [&] { return drawerOpen(); }));
    auto workingServers = [&] { return readJson(tools.home() / ".varnel" / "run" / ".mcp.json")["mcpServers"]; };
    ASSERT_TRUE(eventually([&] { return workingServers().contains("docs"); }))
        << workingServers().dump() << testing::storedSetting(tools, "customMCPs") << varnel.output();
    EXPECT_EQ(workingServers()["docs"]["command"], "/usr/bin/docs-mcp");

    // Feedback reaches the backend with its type and the message as typed; the thanks view.
    ASSERT_TRUE(varnel.click("header_about"));
    ASSERT_TRUE(varnel.click("sendFeedback"));
    ASSERT_TRUE(varnel.click("chip_feature"));
    ASSERT_TRUE(varnel.click("feedbackMessage"));
    ASSERT_TRUE(varnel.type(" Dark mode please "));
    ASSERT_TRUE(varnel.click("submitFeedback"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("thanksView"); })) << varnel.output();
    auto requests = backend->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().target, "/rest/v1/rpc/submit_feedback");
    auto sent = json::parse(requests.back().body, nullptr, false);
    EXPECT_EQ(sent["p_type"], "feature");
    EXPECT_EQ(sent["p_message"], " Dark mode please ");

    // With the backend stopped, the failure line.
    ASSERT_TRUE(varnel.click("closeFeedback"));
    ASSERT_TRUE(eventually([&] { return !varnel.shown("thanksView"); }));
    backend.reset();
    // The sheet opens with its editor focused: typing goes there without a click.
    ASSERT_TRUE(varnel.click("sendFeedback"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("feedbackMessage"); }));
    ASSERT_TRUE(varnel.type("again"));
    ASSERT_TRUE(varnel.click("submitFeedback"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("failureLine"); })) << varnel.output();
    EXPECT_FALSE(varnel.shown("thanksView"));
    ASSERT_TRUE(varnel.click("closeFeedback"));

    // "Reset All Settings" returns the window to the onboarding.
    ASSERT_TRUE(varnel.click("resetButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("onboardingView"); })) << varnel.output();
    EXPECT_FALSE(varnel.item("settingsDrawer").value("found", true));
    EXPECT_NE(testing::storedSetting(tools, "hasCompletedOnboarding"), "true");

    // A second onboarding (Claude Code is found again) ends on the canvas with every drawer
    // shut: the settings drawer used to be open again.
    ASSERT_TRUE(varnel.click("continueButton"));
    ASSERT_TRUE(varnel.click("startTestingButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("topBar"); })) << varnel.output();
    std::this_thread::sleep_for(1s);  // a drawer would be sliding in by now
    EXPECT_EQ(varnel.property("settingsDrawer", "isOpen"), json(false));
    EXPECT_EQ(varnel.property("settingsDrawer", "openness"), json(0));
    EXPECT_TRUE(varnel.quit());
}

// Mended: a key typed while the secret store could not save it was said on the console alone
// ("Failed to save secrets"), and the next start had no key. The drawer says so under the
// field, and the key is kept in the settings file (the user's alone), where the next start
// finds it, as a key that could not move at start is kept.
TEST_F(SettingsEndToEndTest, AKeyTheSecretStoreCannotSaveIsToldUnderItsFieldAndFoundAtTheNextStart) {
    auto const secrets = blockTheSecretStore();
    const std::string key = "sk-ant-api03-kept-in-settings";
    auto const keyField = "anthropicProvider/providerKeyField", notice = "anthropicProvider/providerKeyNotice";
    auto openTheKeyField = [&] {
        ASSERT_TRUE(varnel.keysUntil({"ctrl+comma"}, [&] { return drawerOpen(); }));
        ASSERT_TRUE(varnel.click("header_ai_provider"));
        ASSERT_TRUE(eventually([&] { return varnel.item(keyField).value("found", false); })) << varnel.output();
        ASSERT_TRUE(varnel.scrollTo("settingsScroll", keyField));
    };

    ASSERT_TRUE(varnel.start());
    openTheKeyField();
    ASSERT_TRUE(varnel.click(keyField));
    ASSERT_TRUE(varnel.type(key));
    ASSERT_TRUE(eventually([&] { return varnel.shown(notice); })) << varnel.output();
    EXPECT_EQ(varnel.text(notice), keptKeyNotice(secrets));
    ASSERT_TRUE(varnel.shot("anthropicProvider", tools.home() / "kept-key.png"));
    ASSERT_TRUE(varnel.quit());

    // Kept where the start's move looks, a file the user alone can read, and nowhere else.
    auto const settings = tools.home() / ".config" / "varnel" / "defaults.json";
    EXPECT_EQ(testing::storedSetting(tools, "anthropicAPIKey"), key);
    EXPECT_EQ(fs::status(settings).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& entry : fs::recursive_directory_iterator(tools.home())) {
        if (!entry.is_regular_file() || entry.path() == settings) continue;
        EXPECT_EQ(tessik::testing::readFile(entry.path()).find(key), std::string::npos) << entry.path();
    }
    EXPECT_EQ(varnel.output().find(key), std::string::npos) << "never the key itself";

    // The next start finds it (the store still cannot save, which the start tells) and uses it.
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("text:The API key could not be moved"); })) << varnel.output();
    ASSERT_TRUE(varnel.click("alertButton0"));
    ASSERT_TRUE(eventually([&] { return !varnel.shown("alertSheet"); }));
    openTheKeyField();
    EXPECT_EQ(drawer("anthropicAPIKey"), key);
    EXPECT_TRUE(varnel.shown("anthropicProvider/text:Key set"));
    EXPECT_TRUE(varnel.shown(notice));
    EXPECT_TRUE(varnel.quit());
}

// Mended: the General section's key field, which edits the same key, showed its check mark
// alone when the store could not save a key typed there, and the console alone said why. It
// tells it under the field as the AI Configuration's field does, and the line goes once the
// key is cleared (nothing is left to keep).
TEST_F(SettingsEndToEndTest, TheGeneralKeyFieldTellsAKeyTheSecretStoreCannotSaveAsTheProviderFieldDoes) {
    auto const secrets = blockTheSecretStore();
    auto const keyField = "generalKeyField", notice = "generalKeyNotice",
               providerNotice = "anthropicProvider/providerKeyNotice";
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(varnel.keysUntil({"ctrl+comma"}, [&] { return drawerOpen(); }));
    // Ctrl+, opens the drawer on the General section.
    ASSERT_TRUE(eventually([&] { return varnel.shown(keyField); })) << drawer("expandedSection") << varnel.output();
    ASSERT_TRUE(varnel.click(keyField));
    ASSERT_TRUE(varnel.type("sk-ant-api03-typed-in-general"));
    ASSERT_TRUE(eventually([&] {
        return testing::storedSetting(tools, "anthropicAPIKey") == "sk-ant-api03-typed-in-general";
    })) << varnel.output();
    EXPECT_TRUE(eventually([&] { return varnel.shown(notice); }, 5s)) << "only the check mark shows";
    EXPECT_EQ(varnel.text(notice), keptKeyNotice(secrets));
    // Under the field.
    auto const field = varnel.item(keyField), line = varnel.item(notice);
    EXPECT_GE(line.value("y", 0.0), field.value("y", 0.0) + field.value("height", 0.0)) << field.dump() << line.dump();

    // The AI Configuration's field tells the same.
    ASSERT_TRUE(varnel.click("header_ai_provider"));
    ASSERT_TRUE(eventually([&] { return varnel.item(providerNotice).value("found", false); })) << varnel.output();
    ASSERT_TRUE(varnel.scrollTo("settingsScroll", providerNotice));
    EXPECT_EQ(varnel.text(providerNotice), keptKeyNotice(secrets));

    // The key cleared in the General section: nothing is kept, and nothing is said.
    ASSERT_TRUE(varnel.click("header_general"));
    ASSERT_TRUE(eventually([&] { return varnel.shown(keyField); })) << varnel.output();
    ASSERT_TRUE(varnel.click(keyField));
    ASSERT_TRUE(varnel.keys({"ctrl+a", "BackSpace"}));
    EXPECT_TRUE(eventually([&] { return !varnel.shown(notice); })) << varnel.text(notice);
    EXPECT_EQ(drawer("apiKeyStoreFailure"), "");
    EXPECT_EQ(testing::storedSetting(tools, "anthropicAPIKey"), "");
    EXPECT_TRUE(varnel.quit());
}

// Mended: the onboarding's key field, which edits the same key, showed its check mark alone
// when the store could not save a key typed there. It tells it under the field as the
// settings drawer's fields do (the key is kept in the settings file all the same).
TEST_F(SettingsEndToEndTest, TheOnboardingKeyFieldTellsAKeyTheSecretStoreCannotSaveAsTheSettingsFieldsDo) {
    auto const secrets = blockTheSecretStore();
    auto const keyField = "optionalAPIKeyField", notice = "optionalAPIKeyNotice";
    const std::string key = "sk-ant-api03-typed-in-onboarding";
    ASSERT_TRUE(testing::addSettings(tools, {{"hasCompletedOnboarding", {{"bool", false}}}}));
    ASSERT_TRUE(varnel.start());
    // Claude Code (the fake agent) is found: the key field is the option under its card.
    ASSERT_TRUE(eventually([&] { return varnel.shown("claudeReadyCard") && varnel.shown("apiKeyOptionHeader"); }))
        << varnel.output();
    ASSERT_TRUE(varnel.click("apiKeyOptionHeader"));
    ASSERT_TRUE(eventually([&] { return varnel.shown(keyField); })) << varnel.output();
    ASSERT_TRUE(varnel.click(keyField));
    ASSERT_TRUE(varnel.type(key));
    ASSERT_TRUE(eventually([&] { return testing::storedSetting(tools, "anthropicAPIKey") == key; })) << varnel.output();
    EXPECT_TRUE(varnel.shown("apiKeyOption/apiKeyValidMark"));
    EXPECT_TRUE(eventually([&] { return varnel.shown(notice); }, 5s)) << "only the check mark shows";
    EXPECT_EQ(varnel.text(notice), keptKeyNotice(secrets));
    auto const field = varnel.item(keyField), line = varnel.item(notice);
    EXPECT_GE(line.value("y", 0.0), field.value("y", 0.0) + field.value("height", 0.0)) << field.dump() << line.dump();
    EXPECT_TRUE(varnel.quit());
}

}  // namespace
}  // namespace varnel
