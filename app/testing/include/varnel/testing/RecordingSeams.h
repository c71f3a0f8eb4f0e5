#pragma once

// The platform seams for tests: each keeps what it was given and returns at once.

#include "core/platform/Seams.h"
#include "core/platform/Sleeper.h"

#include <chrono>
#include <string>
#include <vector>

namespace varnel {

class RecordingClipboard final : public Clipboard {
public:
    void setText(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    std::vector<std::string> urls;
};

// Returns at once and keeps what was asked for.
class RecordingSleeper final : public Sleeper {
public:
    void sleep(std::chrono::milliseconds duration) override { requested.push_back(duration); }
    std::vector<std::chrono::milliseconds> requested;
};

}  // namespace varnel
