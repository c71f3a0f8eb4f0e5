#pragma once

// What the run lifecycle uses of the test library (saved cases, fetched flows, lessons)
// and of the run sounds. Their stores come with the library; tests use varnel/testing/FakeTestLibrary.h.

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

}  // namespace varnel
