#pragma once

// Keeps what it was configured with and every signal it was given.

#include "core/backend/Analytics.h"

#include <string>
#include <utility>
#include <vector>

namespace varnel {

class RecordingAnalyticsClient final : public AnalyticsClient {
public:
    void configure(const std::string& appId) override { configuredWith.push_back(appId); }
    void start() override { ++starts; }
    void send(const std::string& name, const SignalProperties& properties) override {
        sent.emplace_back(name, properties);
    }
    std::vector<std::string> configuredWith;
    int starts = 0;
    std::vector<std::pair<std::string, SignalProperties>> sent;
};

}  // namespace varnel
