// A stand-in for an outside command-line tool. Installed under the tool's name, it logs its
// arguments to ~/.stub-tools/<name>.log (and, when ~/.stub-tools/<name>.variables.json names
// some, those environment variables to <name>.variables.log) and answers from
// ~/.stub-tools/<name>.json: the first rule whose arguments match gives standard output,
// standard error, a delay and an exit status, and may leave executable files under $HOME
// behind. Without a matching rule it writes nothing and exits with status 0.

#include "../src/ToolLog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using nlohmann::json;

namespace {

bool matches(const json& rule, const std::vector<std::string>& arguments) {
    auto expected = rule.value("arguments", std::vector<std::string>{});
    if (rule.value("prefix", false)) {
        return expected.size() <= arguments.size() && std::equal(expected.begin(), expected.end(), arguments.begin());
    }
    return expected.empty() || expected == arguments;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varnel::testing;
    std::string name = std::filesystem::path(argv[0]).filename().string();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto folder = homeFolder() / ".stub-tools";
    appendCall(folder / (name + ".log"), arguments);
    if (auto names = readJsonFile(folder / (name + ".variables.json")); names && names->is_array()) {
        json seen = json::object();
        for (const auto& variable : *names) {
            const char* value = variable.is_string() ? std::getenv(variable.get<std::string>().c_str()) : nullptr;
            if (variable.is_string()) seen[variable.get<std::string>()] = value ? json(value) : json(nullptr);
        }
        std::ofstream(folder / (name + ".variables.log"), std::ios::app) << seen.dump() << "\n";
    }

    auto fixture = readJsonFile(folder / (name + ".json"));
    if (!fixture) return 0;
    for (const auto& rule : fixture->value("rules", json::array())) {
        if (!matches(rule, arguments)) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(rule.value("delayMs", 0)));
        for (const auto& created : rule.value("createsExecutables", json::array())) {
            auto file = homeFolder() / created.at(0).get<std::string>();
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::trunc) << created.at(1).get<std::string>();
            std::filesystem::permissions(file, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::group_exec);
        }
        auto out = rule.value("stdout", std::string());
        auto err = rule.value("stderr", std::string());
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fwrite(err.data(), 1, err.size(), stderr);
        return rule.value("exit", 0);
    }
    return 0;
}
