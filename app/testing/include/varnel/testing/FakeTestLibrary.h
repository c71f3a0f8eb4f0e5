#pragma once

// The test library and the run sounds for tests: they hold what a test gives them and keep
// what they were asked.

#include "core/library/TestLibrary.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnel {

class FakeTestLibrary final : public TestLibrary {
public:
    const std::vector<SavedTestCase>& testCases() const override { return cases; }
    const std::vector<TessikFlowRef>& tessikFlows() const override { return flows; }
    std::string lessonsText() const override { return lessons; }
    void setProjectPath(const std::optional<std::string>& path) override { projectPaths.push_back(path); }
    void setBundleId(const std::string& bundleId, const std::string& platform) override {
        bundleIds.emplace_back(bundleId, platform);
    }
    void extractAndSaveLessons(const std::vector<FeedItem>& items) override { lessonExtractions.push_back(items.size()); }

    std::vector<SavedTestCase> cases;
    std::vector<TessikFlowRef> flows;
    std::string lessons;
    std::vector<std::optional<std::string>> projectPaths;
    std::vector<std::pair<std::string, std::string>> bundleIds;
    std::vector<std::size_t> lessonExtractions;  // the number of items of each call
};

class FakeSoundEffects final : public SoundEffects {
public:
    enum class Sound { started, passed, failed, stopped };
    void playTestStarted() override { played.push_back(Sound::started); }
    void playTestPassed() override { played.push_back(Sound::passed); }
    void playTestFailed() override { played.push_back(Sound::failed); }
    void playTestStopped() override { played.push_back(Sound::stopped); }
    std::vector<Sound> played;
};

}  // namespace varnel
