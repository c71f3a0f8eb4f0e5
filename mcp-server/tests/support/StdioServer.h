#pragma once

// One TessikMCP started as an MCP client starts it, with its standard input and output on
// pipes, and the helpers its tests share.

#include "FakeProbe.h"
#include "RawHttp.h"
#include "common/ApiToken.h"
#include "support/HeldPort.h"
#include "support/PipedProcess.h"

#include "common/Process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/HostileJson.h"
#include "testing/TemporaryDirectory.h"

namespace tessik::mcp::stdio {

using tessik::testing::TemporaryDirectory;

namespace fs = std::filesystem;
using tessik::testing::PipedProcess;
// Replies are compared member order aside: JSON objects are unordered.
using Json = nlohmann::json;

// Generous: a reply to a 50 MB line took past 10 s with 32 such servers at once.
constexpr auto kReplyTimeout = std::chrono::seconds(40);

inline void writeFile(const fs::path& path, std::string_view text, fs::perms permissions) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, permissions);
}

constexpr auto kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
constexpr auto kNotExecutable = fs::perms::owner_read | fs::perms::owner_write;

inline void writeAxe(const fs::path& path, fs::perms permissions = kExecutable) {
    writeFile(path, "#!/bin/sh\nexit 0\n", permissions);
}

struct ServerSetup {
    std::string program = TESSIK_MCP_BINARY;
    std::string axeOverride;  // TESSIK_AXE_PATH; empty means none
    std::string workingFolder;
    std::optional<std::string> path;  // PATH; ours when absent
    bool nonBlocking = false;         // standard input and output left non-blocking
    // TESSIK_PORT; absent: a port the test holds, so the server serves standard input only.
    std::optional<std::uint16_t> httpPort;
    std::vector<std::pair<std::string, std::string>> environment;  // more variables
};

// One TessikMCP with its own HOME and temporary folder.
class Server {
public:
    explicit Server(const ServerSetup& setup = {}) {
        std::vector<std::pair<std::string, std::string>> environment{
            {"HOME", home_.path().string()},
            {"TESSIK_TMP_DIR", home_.path().string()},
            {"TESSIK_AXE_PATH", setup.axeOverride},
            {"TESSIK_PORT", std::to_string(setup.httpPort.value_or(heldPort_.port()))},
            {"PATH", setup.path.value_or(std::getenv("PATH"))}};
        environment.insert(environment.end(), setup.environment.begin(), setup.environment.end());
        process_ = std::make_unique<PipedProcess>(PipedProcess::Options{
            .program = setup.program,
            .environment = std::move(environment),
            .errorFile = (home_.path() / "stderr.log").string(),
            .workingFolder = setup.workingFolder,
            .nonBlocking = setup.nonBlocking,
        });
    }

    PipedProcess& process() { return *process_; }
    const fs::path& home() const { return home_.path(); }

    // Sends one line and parses the one reply it expects.
    Json ask(std::string_view line) {
        process_->writeLine(line);
        return nextReply();
    }
    Json nextReply() {
        auto reply = process_->readLine(kReplyTimeout);
        if (!reply) throw std::runtime_error("no reply");
        return Json::parse(*reply);
    }
    std::string errorOutput() const {
        std::ifstream file(home_.path() / "stderr.log");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

private:
    TemporaryDirectory home_;
    tessik::testing::HeldPort heldPort_;
    std::unique_ptr<PipedProcess> process_;
};

inline Json toolsList(Server& server) {
    return server.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")["result"]["tools"];
}

}  // namespace tessik::mcp::stdio
