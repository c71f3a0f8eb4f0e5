#pragma once

// git for tests and benchmarks that build repositories: run in `repo`, with a fixed author
// and committer, time-limited.

#include "common/Process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace varnel::testing {

inline tessik::Result<tessik::ProcessResult> runGit(const std::filesystem::path& repo, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"git", "-C", repo.string()});
    tessik::ProcessRequest request;
    request.arguments = std::move(arguments);
    request.environment = {{"GIT_AUTHOR_NAME", "Tester"}, {"GIT_AUTHOR_EMAIL", "t@example.com"},
                           {"GIT_COMMITTER_NAME", "Tester"}, {"GIT_COMMITTER_EMAIL", "t@example.com"}};
    request.timeout = std::chrono::seconds(60);
    return tessik::runProcess(request);
}

}  // namespace varnel::testing
