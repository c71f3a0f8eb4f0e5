#pragma once

// What the run lifecycle uses of the test library (saved cases, fetched flows, lessons)
// and of the run sounds. Their stores come with the library; tests use the fakes below.

#include "core/model/FeedItem.h"
#include "core/model/LibraryRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace varnel {

class TestLibrary {
public:
    virtual ~TestLibrary() = default;

    // The saved cases of the current app, in stored order.
    virtual const std::vector<SavedTestCase>& testCases() const = 0;
    // The flows last fetched from TessikMCP; empty until a fetch has completed.
    virtual const std::vector<TessikFlowRef>& tessikFlows() const = 0;
    // Each lesson on its own line after "- "; empty without lessons.
    virtual std::string lessonsText() const = 0;
    // A non-empty path makes <path>/.varnel the repository folder; none or empty: no repository.
    virtual void setProjectPath(const std::optional<std::string>& path) = 0;
    // Switches to the app's own cases and lessons of that platform.
    virtual void setBundleId(const std::string& bundleId, const std::string& platform) = 0;
    // Applies the agent's lesson markers in the items' details to the current lessons.
    virtual void extractAndSaveLessons(const std::vector<FeedItem>& items) = 0;

    // The flow of the agent's clean-path block in the newest complete or agent-text item that
    // holds one; none without steps. Reads only the feed.
    static std::optional<RecordedFlow> extractFlow(const std::vector<FeedItem>& items);
};

class SoundEffects {
public:
    virtual ~SoundEffects() = default;
    // Each returns at once; nothing plays while the user muted the sounds.
    virtual void playTestStarted() = 0;
    virtual void playTestPassed() = 0;
    virtual void playTestFailed() = 0;
    virtual void playTestStopped() = 0;
};

// Fakes for tests: they hold what a test gives them and keep what they were asked.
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
