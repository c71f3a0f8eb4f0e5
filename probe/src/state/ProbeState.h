#pragma once

// The probe's store of what it captured: the newest requests and log lines, a rendering of
// the app's user defaults and the current screen. Capture hooks call in from any thread;
// one lock guards everything and every getter hands out a copy. The store sends nothing.

#include "companion/models/NetworkRecords.h"
#include "companion/models/StorageRecords.h"
#include "state/DefaultsValue.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessik::probe {

class ProbeState {
public:
    static constexpr std::size_t kCapacity = 500;
    static constexpr std::size_t kRecentCount = 5;
    static constexpr char kUnknownScreen[] = "Unknown";

    // The merged view of the user-defaults store, key and value, in the store's order.
    using DefaultsReader = std::function<DefaultsMap()>;

    // The process's store, reading the app's user defaults.
    static ProbeState& shared();

    explicit ProbeState(DefaultsReader readDefaults = {});
    ProbeState(const ProbeState&) = delete;
    ProbeState& operator=(const ProbeState&) = delete;

    // A stored request is never changed, so copies of the store can share it.
    using SharedRequest = std::shared_ptr<const companion::TransferableNetworkRequest>;

    std::vector<companion::TransferableNetworkRequest> httpRequests() const;
    // The stored requests without copying them: cheap enough for the main thread.
    std::vector<SharedRequest> sharedHttpRequests() const;
    std::vector<companion::TransferableLogEntry> logEntries() const;
    std::vector<companion::TransferableUserDefaultsEntry> userDefaults() const;
    std::string currentScreen() const;

    // Append, keeping the newest kCapacity; the stored request, shared.
    SharedRequest addRequest(companion::TransferableNetworkRequest request);
    void addLog(companion::TransferableLogEntry entry);
    // The newest request, shared; null when none is stored.
    SharedRequest newestRequest() const;
    // The newest kRecentCount requests (fewer when fewer are stored), oldest of them first.
    std::vector<companion::TransferableNetworkRequest> recentRequests() const;
    void setScreen(std::string name);
    // Renders the user-defaults store again, leaving out the system's own keys.
    void refreshUserDefaults();
    // Back to the initial state: empty lists, screen "Unknown".
    void clear();

    // Runs after every change of the screen or of the newest request, outside the lock
    // (the crash capture keeps its prepared texts current through it). Set once at start-up.
    void setContextObserver(std::function<void()> observer);

private:
    template <typename T>
    static void appendBounded(std::deque<T>& list, T record);
    void notifyContextChange() const;

    DefaultsReader readDefaults_;
    std::function<void()> contextObserver_;
    mutable std::mutex mutex_;
    std::deque<SharedRequest> httpRequests_;
    std::deque<companion::TransferableLogEntry> logEntries_;
    std::vector<companion::TransferableUserDefaultsEntry> userDefaults_;
    std::string currentScreen_ = kUnknownScreen;
};

// The user-defaults entries of `defaults`: system keys left out, values rendered, sorted by key.
std::vector<companion::TransferableUserDefaultsEntry> renderUserDefaults(const DefaultsMap& defaults);

}  // namespace tessik::probe
