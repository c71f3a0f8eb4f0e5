#include "varnel/testing/ToolHome.h"

#include "common/JsonCoding.h"
#include "testing/ShippedTree.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace varnel::testing {

namespace fs = std::filesystem;
using tessik::json::Json;

namespace {

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

fs::path linkInto(const fs::path& folder, const std::string& name, const fs::path& target) {
    fs::create_directories(folder);
    auto link = folder / name;
    std::error_code ignored;
    fs::remove(link, ignored);
    fs::create_symlink(target, link);
    return link;
}

}  // namespace

fs::path stubToolExecutable() { return VARNEL_STUB_TOOL_PATH; }
fs::path fakeAgentExecutable() { return VARNEL_FAKE_AGENT_PATH; }
fs::path fakeBridgeExecutable() { return VARNEL_FAKE_BRIDGE_PATH; }

ToolHome::ToolHome(const std::vector<std::string>& systemCommands) {
    fs::create_directories(curatedBin());
    fs::create_directories(localBin());
    for (const auto& command : systemCommands) {
        for (const char* folder : {"/usr/bin", "/bin"}) {
            fs::path candidate = fs::path(folder) / command;
            if (fs::exists(candidate)) {
                linkInto(curatedBin(), command, candidate);
                break;
            }
        }
    }
}

fs::path ToolHome::installStub(const std::string& name, const std::vector<StubRule>& rules,
                               std::optional<fs::path> folder) {
    Json fixture = Json::object();
    Json list = Json::array();
    for (const auto& rule : rules) {
        list.push_back({{"arguments", rule.arguments},
                        {"prefix", rule.prefix},
                        {"stdout", rule.standardOutput},
                        {"stderr", rule.standardError},
                        {"exit", rule.exitStatus},
                        {"delayMs", rule.delay.count()},
                        {"createsExecutables", rule.createsExecutables}});
    }
    fixture["rules"] = std::move(list);
    writeText(home() / ".stub-tools" / (name + ".json"), fixture.dump(2));
    return linkInto(folder.value_or(localBin()), name, stubToolExecutable());
}

fs::path ToolHome::installFakeAgent(std::optional<fs::path> folder) {
    return linkInto(folder.value_or(localBin()), "claude", fakeAgentExecutable());
}

void ToolHome::setAgentTranscript(const std::string& transcriptJson) {
    writeText(home() / ".fake-claude" / "transcript.json", transcriptJson);
}

fs::path ToolHome::installFakeCodex(const std::string& transcriptJson, std::optional<fs::path> folder) {
    writeText(home() / ".fake-codex" / "transcript.json", transcriptJson);
    return linkInto(folder.value_or(localBin()), "codex", fakeAgentExecutable());
}

std::vector<std::vector<std::string>> ToolHome::calls(const std::string& name) const {
    fs::path log = name == "claude" || name == "codex" ? home() / (".fake-" + name) / "calls.log"
                                                      : home() / ".stub-tools" / (name + ".log");
    std::vector<std::vector<std::string>> calls;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        auto json = tessik::json::parse(line);
        if (json && json->is_array()) calls.push_back(json->get<std::vector<std::string>>());
    }
    return calls;
}

std::vector<std::string> ToolHome::prompts(const std::string& name) const {
    std::vector<std::string> prompts;
    std::ifstream in(home() / (".fake-" + name) / "runs.jsonl");
    for (std::string line; std::getline(in, line);) {
        auto run = tessik::json::parse(line);
        if (run && run->is_object() && run->contains("prompt") && (*run)["prompt"].is_string())
            prompts.push_back((*run)["prompt"].get<std::string>());
    }
    return prompts;
}

void ToolHome::recordVariables(const std::string& name, const std::vector<std::string>& variables) {
    writeText(home() / ".stub-tools" / (name + ".variables.json"), Json(variables).dump());
}

std::vector<Environment> ToolHome::variables(const std::string& name) const {
    std::vector<Environment> calls;
    std::ifstream in(home() / ".stub-tools" / (name + ".variables.log"));
    std::string line;
    while (std::getline(in, line)) {
        auto json = tessik::json::parse(line);
        if (!json || !json->is_object()) continue;
        Environment seen;
        for (const auto& [variable, value] : json->items()) {
            seen[variable] = value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
        }
        calls.push_back(std::move(seen));
    }
    return calls;
}

Environment ToolHome::environment() const {
    return {{"HOME", home().string()},
            {"XDG_CONFIG_HOME", (home() / ".config").string()},
            {"TESSIK_TMP_DIR", (home() / "tmp").string()},
            {"PATH", curatedBin().string()}};
}

Environment ToolHome::shippedEnvironment() const {
    auto variables = environment();
    variables["VARNEL_BUNDLE_DIR"] = tessik::testing::shippedTree().string();
    return variables;
}

ScopedEnvironment::ScopedEnvironment(const Environment& environment) {
    for (const auto& [name, value] : environment) {
        const char* old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    if (auto tmp = environment.find("TESSIK_TMP_DIR"); tmp != environment.end() && tmp->second)
        fs::create_directories(*tmp->second);
}

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

}  // namespace varnel::testing
