/*
 * Spawns a child process with its standard input and output piped to us and talks to it
 * synchronously. The constructor finishes the handshake before it returns, so callers can go
 * straight to calling tools. A request writes one line, then reads lines until the one with its id
 * turns up; bytes read past a line stay in a shared buffer for the next read. Nothing here locks,
 * so an object serves one thread at a time.
 */
#pragma once

// The fake agents' MCP client: an MCP server started on standard I/O, one JSON-RPC request
// per line, answers read back by id. Ended (end of input, then SIGTERM) when it goes.

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace varnel::testing {

class McpServer {
public:
    using json = nlohmann::json;

    // `errorLog`: where the server's standard error goes (none: ours). `environment`: the
    // server's whole environment as NAME=value entries (none: ours).
    explicit McpServer(const std::vector<std::string>& command,
                       const std::optional<std::filesystem::path>& errorLog = std::nullopt,
                       const std::optional<std::vector<std::string>>& environment = std::nullopt) {
        int toServer[2], fromServer[2];
        // An empty command opens no pipes and leaves pid_ and both descriptors at -1; later
        // requests then return null at once.
        if (command.empty() || ::pipe(toServer) != 0 || ::pipe(fromServer) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toServer[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromServer[1], STDOUT_FILENO);
        if (errorLog)
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // The child runs these actions in the order added, so the copies exist before the
        // originals close. It must not keep toServer[1]: holding a write end of its own input, it
        // would never see end of input.
        for (int fd : {toServer[0], toServer[1], fromServer[0], fromServer[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char*> argv;
        for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> variables;
        // An empty list differs from none: only the terminator is passed, so the server gets no
        // variables at all.
        if (environment) {
            for (const auto& entry : *environment) variables.push_back(const_cast<char*>(entry.c_str()));
            variables.push_back(nullptr);
        }
        // posix_spawn does not search PATH, so the command's first entry has to be a path.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environment ? variables.data() : environ) != 0)
            pid_ = -1;
        // Our copies of the server's ends must close as well, or reading from output_ could never
        // report end of file.
        posix_spawn_file_actions_destroy(&actions);
        ::close(toServer[0]);
        ::close(fromServer[1]);
        input_ = toServer[1];
        output_ = fromServer[0];
        if (pid_ > 0) {
            request("initialize", {{"protocolVersion", "2024-11-05"}, {"capabilities", json::object()},
                                   {"clientInfo", {{"name", "fake-agent"}, {"version", "1"}}}});
            send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
        }
    }
    McpServer(const McpServer&) = delete;
    McpServer& operator=(const McpServer&) = delete;
    ~McpServer() {
        if (input_ >= 0) ::close(input_);  // end of input ends the server's loop
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Blocks until the server has exited, and reaps it so that no zombie stays behind.
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    bool isRunning() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Closes the server's input, as a client that goes does.
    void endInput() {
        if (input_ >= 0) ::close(input_);
        // The -1 turns later sends into no-ops and keeps the destructor from closing the same
        // number again.
        input_ = -1;
    }

    // The "result" of the answer to `method`; null when none came within 30 seconds.
    json request(const std::string& method, json params) {
        int id = ++lastId_;
        send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
        // One deadline covers all the lines read, so a stream of notifications cannot extend the
        // wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (auto line = readLine(deadline)) {
            auto answer = json::parse(*line, nullptr, false);
            // Notifications and late answers to earlier requests are passed over: ids start at 1,
            // so the default -1 never matches. An error answer without a "result" gives null.
            if (answer.is_object() && answer.value("id", -1) == id) return answer.value("result", json());
        }
        return json();
    }

    // The "result" of calling `tool`, asked once: a first call that fails, fails.
    json callTool(const std::string& tool, const json& arguments) {
        return request("tools/call", {{"name", tool}, {"arguments", arguments}});
    }

private:
    void send(const json& message) {
        std::string line = message.dump() + "\n";
        for (std::size_t done = 0; input_ >= 0 && done < line.size();) {
            auto written = ::write(input_, line.data() + done, line.size() - done);
            if (written <= 0) return;
            done += static_cast<std::size_t>(written);
        }
    }

    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline) {
        while (true) {
            // Buffered lines come first, even past the deadline. With "A\nB" in the buffer this
            // returns "A" and keeps "B" until its newline arrives.
            if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
                auto line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || output_ < 0) return std::nullopt;
            pollfd fd{output_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[65536];
            auto count = ::read(output_, chunk, sizeof chunk);
            if (count <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(count));
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int lastId_ = 0;
    std::string buffer_;
};

}  // namespace varnel::testing
