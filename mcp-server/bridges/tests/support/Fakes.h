#pragma once

// Test doubles for the bridges: a runner that records argument vectors and replays
// canned results, a clock the test moves, and a temporary folder per test.

#include "bridges/Clock.h"
#include "bridges/CommandRunner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "testing/TemporaryDirectory.h"

namespace tessik::bridges::testing {

using tessik::testing::TemporaryDirectory;

struct Reply {
    int exitStatus = 0;
    std::string output;
    std::string error;
    bool timedOut = false;
    bool failsToStart = false;
    std::function<void(const ProcessRequest&)> effect;  // e.g. write the screenshot file
};

// Replies by command: the first rule whose text starts the command "<program name> <args...>"
// (program without its folder) answers; newer rules win. Unmatched commands exit 0 silently.
class FakeRunner final : public CommandRunner {
public:
    void on(std::string commandPrefix, Reply reply) { rules_.insert(rules_.begin(), {std::move(commandPrefix), std::move(reply)}); }

    Result<ProcessResult> run(const ProcessRequest& request) override {
        std::lock_guard lock(mutex_);
        requests.push_back(request);
        auto command = commandLine(request);
        for (const auto& [prefix, reply] : rules_) {
            if (command.rfind(prefix, 0) != 0) continue;
            if (reply.effect) reply.effect(request);
            if (reply.failsToStart) return Error{"not-found", "No such file or directory"};
            ProcessResult result;
            result.timedOut = reply.timedOut;
            if (!reply.timedOut) result.exitStatus = reply.exitStatus;
            result.standardOutput = reply.output;
            result.standardError = reply.error;
            if (request.errorStream == ErrorStream::MergedIntoOutput) {
                result.standardOutput += result.standardError;
                result.standardError.clear();
            }
            return result;
        }
        return ProcessResult{.exitStatus = 0};
    }

    static std::string commandLine(const ProcessRequest& request) {
        std::string line;
        for (std::size_t i = 0; i < request.arguments.size(); ++i) {
            if (i > 0) line += ' ';
            line += i == 0 ? std::filesystem::path(request.arguments[0]).filename().string() : request.arguments[i];
        }
        return line;
    }

    // The argument vectors run so far, each without the program's folder.
    std::vector<std::string> commands() const {
        std::vector<std::string> lines;
        for (const auto& request : requests) lines.push_back(commandLine(request));
        return lines;
    }

    std::vector<ProcessRequest> requests;

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, Reply>> rules_;
};

class FakeClock final : public Clock {
public:
    TimePoint now() const override { return now_; }
    void advance(std::chrono::milliseconds step) { now_ += step; }
    void set(TimePoint time) { now_ = time; }

private:
    TimePoint now_ = TimePoint(std::chrono::seconds(1'800'000'000));
};

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeExecutable(const std::filesystem::path& path, const std::string& script) {
    writeFile(path, script);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The eight signature bytes of a PNG and some filler, `size` bytes in all.
inline std::string pngBytes(std::size_t size) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes.resize(size, 'x');
    return bytes;
}

}  // namespace tessik::bridges::testing
