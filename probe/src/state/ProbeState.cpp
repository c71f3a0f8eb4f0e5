/*
 * Collects requests, log lines, the screen name and rendered defaults, and answers with snapshots.
 * Writers take the mutex only to store what they were given or have prepared, and those that alter
 * the screen or the requests call the observer after releasing it. Requests are held as shared
 * immutable objects, so handing one out costs a pointer copy, or a full copy where values are
 * returned. Defaults are not followed live: they stay empty until refreshUserDefaults runs and
 * then keep that picture until the next refresh or clear.
 */
#include "state/ProbeState.h"

#include "platform/AppEnvironment.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tessik::probe {

using companion::TransferableLogEntry;
using companion::TransferableNetworkRequest;
using companion::TransferableUserDefaultsEntry;

namespace {

// Keys the system itself keeps in every app's defaults.
constexpr std::array<std::string_view, 7> kSystemKeyPrefixes = {"Apple", "NS", "com.apple", "AK", "PK", "INNext", "WebKit"};

// Case matters and nothing has to follow the prefix: "PKCount" is left out, "pkCount" stays.
bool isSystemKey(std::string_view key) {
    return std::any_of(kSystemKeyPrefixes.begin(), kSystemKeyPrefixes.end(),
                       [key](std::string_view prefix) { return key.starts_with(prefix); });
}

}  // namespace

std::vector<TransferableUserDefaultsEntry> renderUserDefaults(const DefaultsMap& defaults) {
    std::vector<TransferableUserDefaultsEntry> entries;
    for (const auto& [key, value] : defaults) {
        if (isSystemKey(key)) continue;
        auto description = describeValue(value);
        entries.push_back({key, key, std::move(description.displayValue), std::move(description.valueType)});
    }
    // UTF-8 byte order is code point order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return entries;
}

ProbeState& ProbeState::shared() {
    // Never destroyed: capture threads may still call in while the process exits.
    static ProbeState* state = new ProbeState([] { return AppEnvironment::shared().userDefaults(); });
    return *state;
}

ProbeState::ProbeState(DefaultsReader readDefaults) : readDefaults_(std::move(readDefaults)) {}

namespace {

// The iterators point into the live deque, so the caller must hold mutex_ until this returns.
std::vector<TransferableNetworkRequest> copies(std::deque<ProbeState::SharedRequest>::const_iterator begin,
                                               std::deque<ProbeState::SharedRequest>::const_iterator end) {
    std::vector<TransferableNetworkRequest> result;
    result.reserve(static_cast<std::size_t>(end - begin));
    for (auto it = begin; it != end; ++it) result.push_back(**it);
    return result;
}

}  // namespace

std::vector<TransferableNetworkRequest> ProbeState::httpRequests() const {
    std::lock_guard lock(mutex_);
    return copies(httpRequests_.begin(), httpRequests_.end());
}

// The pointers keep their requests alive even after the store has dropped them.
std::vector<ProbeState::SharedRequest> ProbeState::sharedHttpRequests() const {
    std::lock_guard lock(mutex_);
    return {httpRequests_.begin(), httpRequests_.end()};
}

std::vector<TransferableLogEntry> ProbeState::logEntries() const {
    std::lock_guard lock(mutex_);
    return {logEntries_.begin(), logEntries_.end()};
}

std::vector<TransferableUserDefaultsEntry> ProbeState::userDefaults() const {
    std::lock_guard lock(mutex_);
    return userDefaults_;
}

std::string ProbeState::currentScreen() const {
    std::lock_guard lock(mutex_);
    return currentScreen_;
}

// The caller must hold mutex_. The record goes in first, so the 501st pushes out the oldest and
// 500 remain.
template <typename T>
void ProbeState::appendBounded(std::deque<T>& list, T record) {
    list.push_back(std::move(record));
    while (list.size() > kCapacity) list.pop_front();
}

ProbeState::SharedRequest ProbeState::addRequest(TransferableNetworkRequest request) {
    auto shared = std::make_shared<const TransferableNetworkRequest>(std::move(request));
    {
        std::lock_guard lock(mutex_);
        appendBounded(httpRequests_, shared);
    }
    // Called after the block has released the mutex: an observer that reads the store through its
    // getters would otherwise deadlock on it.
    notifyContextChange();
    return shared;
}

// A log line changes neither the screen nor the newest request, so the observer is not called.
void ProbeState::addLog(TransferableLogEntry entry) {
    std::lock_guard lock(mutex_);
    appendBounded(logEntries_, std::move(entry));
}

ProbeState::SharedRequest ProbeState::newestRequest() const {
    std::lock_guard lock(mutex_);
    return httpRequests_.empty() ? nullptr : httpRequests_.back();
}

std::vector<TransferableNetworkRequest> ProbeState::recentRequests() const {
    std::lock_guard lock(mutex_);
    // With 3 stored, count is 3 and copying starts at the first; without the minimum, end minus 5
    // would step before the deque. With 12 stored, the 8th to the 12th are copied.
    auto count = std::min(kRecentCount, httpRequests_.size());
    return copies(httpRequests_.end() - static_cast<std::ptrdiff_t>(count), httpRequests_.end());
}

void ProbeState::setScreen(std::string name) {
    {
        std::lock_guard lock(mutex_);
        currentScreen_ = std::move(name);
    }
    notifyContextChange();
}

void ProbeState::refreshUserDefaults() {
    // Reading and rendering happen outside the lock; the later of two refreshes wins.
    auto entries = renderUserDefaults(readDefaults_ ? readDefaults_() : DefaultsMap{});
    std::lock_guard lock(mutex_);
    userDefaults_ = std::move(entries);
}

void ProbeState::clear() {
    {
        // One lock covers all four fields, so a record added by another thread either comes before
        // the clear and goes with it, or comes after it and stays whole.
        std::lock_guard lock(mutex_);
        httpRequests_.clear();
        logEntries_.clear();
        userDefaults_.clear();
        currentScreen_ = kUnknownScreen;
    }
    notifyContextChange();
}

// The observer is written and later read without the lock, so it has to be in place before other
// threads can report changes.
void ProbeState::setContextObserver(std::function<void()> observer) { contextObserver_ = std::move(observer); }

void ProbeState::notifyContextChange() const {
    if (contextObserver_) contextObserver_();
}

}  // namespace tessik::probe
