// Prints what the Claude Code agent would be given for one run: the system prompt, the user
// prompt (without the testing mode's section, which the device preparation adds) and the
// two tool lists. Nothing is started and no device is touched.
//
//   varnel-prompts --plan TEXT [--mode simulatorOnly|android|realDevice] [--dev-mode]
//                  [--project PATH] [--bundle ID] [--probe] [--flow FILE] [--android-cli PATH|none]
//
// --flow reads a recorded flow as the test library stores it. --android-cli stands for the
// Android command-line tool's lookup. Exit status: 0, or 2 for bad arguments or an unreadable
// flow.

#include "core/agent/prompts/SystemPrompt.h"
#include "core/agent/prompts/ToolLists.h"
#include "core/agent/prompts/UserPromptBuilder.h"
#include "core/devices/AndroidCLI.h"

#include "common/JsonCoding.h"

#include <fstream>
#include <iostream>
#include <iterator>

using namespace varnel;

namespace {

constexpr std::size_t kMaxFlowBytes = 10'000'000;
constexpr char kUsage[] =
    "usage: varnel-prompts --plan TEXT [--mode simulatorOnly|android|realDevice] [--dev-mode] [--project PATH]\n"
    "                      [--bundle ID] [--probe] [--flow FILE] [--android-cli PATH|none]\n";

struct Options {
    TestConfig config;
    std::optional<std::optional<std::string>> androidCLI;  // set: the lookup's answer is given
};

std::optional<RecordedFlow> readFlow(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    text.resize(kMaxFlowBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFlowBytes) return std::nullopt;
    auto flow = tessik::json::decodeText<RecordedFlow>(text);
    if (!flow.ok()) return std::nullopt;
    return flow.value();
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    TestConfig& config = options.config;
    bool hasPlan = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--dev-mode") {
            config.devModeEnabled = true;
            continue;
        }
        if (name == "--probe") {
            config.tessikAvailable = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (name == "--plan") {
            config.testPlan = value;
            hasPlan = true;
        } else if (name == "--mode") {
            auto mode = testingModeFromRaw(value);
            if (!mode || *mode == TestingMode::devMode) return std::nullopt;
            config.mode = *mode;
        } else if (name == "--project") {
            config.projectPath = value;
        } else if (name == "--bundle") {
            config.bundleIdentifier = value;
        } else if (name == "--flow") {
            config.recordedFlow = readFlow(value);
            if (!config.recordedFlow) {
                std::cerr << "varnel-prompts: cannot read a recorded flow from " << value << "\n";
                return std::nullopt;
            }
        } else if (name == "--android-cli") {
            options.androidCLI = value == "none" ? std::nullopt : std::optional<std::string>(value);
        } else {
            return std::nullopt;
        }
    }
    if (!hasPlan) return std::nullopt;
    return options;
}

// The printer prepares no device: the mode's section is left to the real preparation, and
// --probe stands for a preparation that saw the probe loaded.
class NoDevicePreparation : public DevicePreparation {
public:
    void prepare(const TestConfig& config, PreparedRun& run, const ItemCallback&) override {
        run.tessikAvailable = config.tessikAvailable;
    }
};

}  // namespace

int main(int argc, char** argv) {
    auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    UserPromptBuilder::Locators locators{[] { return std::optional<std::string>("claude"); }, Devices::androidCLIPath};
    if (options->androidCLI) locators.androidCLIPath = [answer = *options->androidCLI] { return answer; };

    NoDevicePreparation preparation;
    const PreparedRun run = UserPromptBuilder::prepareRun(options->config, preparation, {}, locators);
    std::cout << "=== SYSTEM PROMPT ===\n"
              << SystemPrompt::chooseSystemPrompt(options->config, run.tessikAvailable)
              << "\n=== USER PROMPT (without the testing mode's section) ===\n"
              << run.userPrompt << "\n=== DISALLOWED TOOLS ===\n"
              << ToolLists::joined(run.disallowedTools) << "\n=== ALLOWED TOOLS ===\n"
              << ToolLists::joined(run.allowedTools) << "\n";
    return 0;
}
