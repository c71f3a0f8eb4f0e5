/*
 * Gives tests a thread-safe record of what a client logs, and builders for the data they feed it.
 * The client writes through the function from sink(), while the test asks for whole lines,
 * prefixes or counts, each time on a copy taken under the lock. The builders fill the fields a
 * test rarely cares about with fixed values, and the JSON helpers turn such records into payload
 * text.
 */
#pragma once

// Helpers shared by the probe client's tests: captured log lines, records to send, and
// envelopes to hand to the client.

#include "client/TessikClient.h"
#include "companion/models/NetworkRecords.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "testing/TemporaryDirectory.h"

namespace tessik::client::testing {

using tessik::testing::TemporaryDirectory;

// Collects the client's diagnostic lines; safe from any thread.
class LogCapture {
public:
    // The returned function holds a plain pointer to this object, so the LogCapture must outlive
    // every client that was given it.
    std::function<void(std::string_view)> sink() {
        return [this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(std::string_view line) const {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    bool containsStartingWith(std::string_view prefix) const {
        auto all = lines();
        return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    }

    std::size_t count(std::string_view line) const {
        auto all = lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }
    // Polls until `line` has been logged `count` times; false when it never was.
    bool waitFor(std::string_view line, std::size_t count = 1) const {
        // 1000 rounds of 5 ms bound the wait at about five seconds. `this->` is needed because the
        // parameter `count` hides the method of that name.
        for (int i = 0; i < 1000; ++i) {
            if (this->count(line) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline companion::TransferableNetworkRequest networkRequest(std::string url, Date when = Date::now()) {
    companion::TransferableNetworkRequest request;
    request.id = Uuid::random();
    request.timestamp = when;
    request.url = std::move(url);
    // Host and path are fixed, not taken from `url`: a request for another host still says
    // example.com and "/".
    request.host = "example.com";
    request.path = "/";
    request.method = "GET";
    request.statusCode = 200;
    request.duration = 0.1;
    return request;
}

inline companion::TransferableLogEntry logEntry(std::string message) {
    return {Uuid::random(), Date::now(), "INFO", "app", std::move(message), "main.swift", 1, std::nullopt};
}

template <typename T>
std::string jsonText(const T& value) {
    return json::dumpCompact(json::encode(value));
}

// A JSON array of `count` records made by `make(i)`.
template <typename Make>
std::string jsonArray(std::size_t count, Make make) {
    json::Json array = json::Json::array();
    // `make` is called with 0 up to count - 1, in order; a count of 0 gives an empty array.
    for (std::size_t i = 0; i < count; ++i) array.push_back(json::encode(make(i)));
    return json::dumpCompact(array);
}

inline companion::CompanionMessage envelope(companion::CompanionMessageType type, std::string_view payload,
                                            std::optional<Uuid> requestId = std::nullopt) {
    return {type, bytesFromString(payload), Date::now(), requestId};
}

}  // namespace tessik::client::testing
