/*
 * Answers the probe's questions about its app from plain public fields: a test sets a field and
 * the next call through AppEnvironment returns what it holds. Nothing is cached, so a field may be
 * changed between two calls.
 */
#pragma once

#include "platform/AppEnvironment.h"

#include <map>
#include <set>

namespace tessik::probe::testing {

class FakeEnvironment : public AppEnvironment {
public:
    std::optional<std::string> identifier;
    std::map<std::string, std::string> info;
    std::string device = "iPhone 15";
    DefaultsMap defaults;
    std::set<std::string> classes;
    std::vector<companion::TransferableQAResult> checklist;
    std::vector<companion::TessikFlow> flows;

    std::optional<std::string> bundleIdentifier() const override { return identifier; }
    std::optional<std::string> infoText(const std::string& key) const override {
        // A key that was never put in `info` gives nullopt, while a key stored with an empty text
        // gives that empty text.
        auto it = info.find(key);
        if (it == info.end()) return std::nullopt;
        return it->second;
    }
    std::string deviceName() const override { return device; }
    DefaultsMap userDefaults() const override { return defaults; }
    bool hasClass(const std::string& className) const override { return classes.contains(className); }
    std::vector<companion::TransferableQAResult> registeredChecklist() const override { return checklist; }
    std::vector<companion::TessikFlow> recordedFlows() const override { return flows; }
};

}  // namespace tessik::probe::testing
