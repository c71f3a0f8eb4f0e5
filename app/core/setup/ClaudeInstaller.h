#pragma once

// Installs the Claude Code command-line tool for a user without a terminal: looks for it,
// makes sure Node.js with npm is there (through Homebrew when missing), installs the
// package with npm and finds the new tool. Only the user's install action calls it. It
// blocks for minutes, so it runs on a worker; each stage is posted to the main thread.

#include "core/platform/Executor.h"

#include <functional>
#include <optional>
#include <string>

namespace varnel::ClaudeInstaller {

struct InstallState {
    enum class Kind { idle, checking, installingNode, installingClaude, authenticating, done, failed };
    Kind kind = Kind::idle;
    std::string text;  // done: the tool's path; failed: the message for the user

    static InstallState done(std::string path) { return {Kind::done, std::move(path)}; }
    static InstallState failed(std::string message) { return {Kind::failed, std::move(message)}; }
    bool operator==(const InstallState&) const = default;
};

// Seconds each command may take.
struct InstallLimits {
    double lookup = 5;
    double homebrew = 300;
    double npm = 120;
};

inline constexpr char kNoNodeMessage[] =
    "Claude Code needs Node.js. Install it from https://nodejs.org or with Homebrew (brew install node), "
    "then try again.";
inline constexpr char kNodeInstallFailedMessage[] =
    "Homebrew could not install Node.js. Please install Node.js from https://nodejs.org, then try again.";
inline constexpr char kNpmFailedMessage[] =
    "npm install failed. Try running manually: npm install -g @anthropic-ai/claude-code";
inline constexpr char kNotFoundMessage[] = "Claude CLI installed but binary not found. Try restarting the app.";

// The tool's path, or nothing after a `failed` report. Every report reaches `onProgress`
// on `mainThread`, in the order made, without the installer waiting for it.
std::optional<std::string> autoInstall(Executor& mainThread, std::function<void(InstallState)> onProgress,
                                       InstallLimits limits = {});

}  // namespace varnel::ClaudeInstaller
