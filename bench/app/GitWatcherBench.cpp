// The git-diff test plan of a working copy with 1,000 changed source files (and, for the
// worst case, 1,000 more that git does not track yet).

#include "core/agent/GitWatcher.h"

#include "varnel/testing/Git.h"
#include "varnel/testing/ToolHome.h"

#include "testing/TemporaryDirectory.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Throws both when git could not be run and when it ran but failed, so a broken setup ends the
// program instead of timing a half-built repository.
void git(const fs::path& repo, std::vector<std::string> arguments) {
    auto result = varnel::testing::runGit(repo, std::move(arguments));
    if (!result || !result->succeeded()) throw std::runtime_error("git failed in the benchmark's setup");
}

// The path depends on `prefix` and `i` alone, so a second call with the same prefix overwrites the
// same 1,000 files. For i = 7 and "Screen" it is Module7/Screen7Service.kt.
void writeSources(const fs::path& folder, const std::string& prefix, const std::string& body) {
    const char* kinds[] = {"View", "ViewModel", "Service", "Model", "Helper"};
    for (int i = 0; i < 1000; ++i) {
        auto path = folder / ("Module" + std::to_string(i % 20)) /
                    (prefix + std::to_string(i) + kinds[i % 5] + (i % 2 ? ".kt" : ".swift"));
        fs::create_directories(path.parent_path());
        std::ofstream(path) << body << i << "\n";
    }
}

void GitDiffPrompt(benchmark::State& state) {
    tessik::testing::TemporaryDirectory root("varnel-git-bench");
    // Git looks for the user's configuration under HOME, so pointing it at the temporary folder
    // keeps personal settings such as hooks or ignore rules out of the measurement.
    varnel::testing::ScopedEnvironment environment({{"HOME", root.path().string()}, {"GIT_CONFIG_NOSYSTEM", "1"}});
    auto repo = root.path() / "App";
    fs::create_directories(repo);
    git(repo, {"init", "-q"});
    writeSources(repo, "Screen", "let value = ");
    git(repo, {"add", "-A"});
    git(repo, {"commit", "-q", "-m", "Base"});
    // The prefix matches the committed files, so these become tracked modifications. "Fresh" files
    // come after the commit and are never added, so they stay untracked.
    writeSources(repo, "Screen", "let changed = ");
    if (state.range(0)) writeSources(repo, "Fresh", "let fresh = ");
    for (auto _ : state) {
        auto prompt = varnel::GitWatcher::generateTestPrompt(repo.string());
        if (!prompt || !prompt->has_value()) state.SkipWithError("no prompt");
        benchmark::DoNotOptimize(prompt);
    }
}
BENCHMARK(GitDiffPrompt)->ArgName("untracked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
