#pragma once

#include <algorithm>
#include <chrono>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tessik::mcp::http {

using Clock = std::chrono::steady_clock;

// A connection that may be closed while it waits: to make room, or past its time.
class WaitingConnection {
public:
    virtual ~WaitingConnection() = default;
    virtual void closeWaiting() = 0;

    bool taken = false;  // taken off its list to be closed; guarded by the list's lock
};

// One loop's connections that wait on their client (for the request, or to take the
// reply), oldest first. Only connections the first read or write did not finish are here,
// so a quick request touches none of it. The loop adds and removes its own; any loop may
// take one to make room.
class WaitingConnections {
public:
    struct Waiting {
        std::weak_ptr<WaitingConnection> connection;
        Clock::time_point since;
        Clock::time_point deadline;
        bool forRequest;  // still waiting for its request line and headers: may make room
    };
    using Entry = std::list<Waiting>::iterator;

    Entry add(Waiting waiting) {
        std::lock_guard lock(mutex_);
        return list_.insert(list_.end(), std::move(waiting));
    }
    // The headers came: the rest of the request has until `deadline`.
    void headersCame(Entry entry, const WaitingConnection& connection, Clock::time_point deadline) {
        std::lock_guard lock(mutex_);
        if (connection.taken) return;
        entry->forRequest = false;
        entry->deadline = deadline;
    }
    // False when the connection was taken to be closed already.
    bool remove(Entry entry, const WaitingConnection& connection) {
        std::lock_guard lock(mutex_);
        if (connection.taken) return false;
        list_.erase(entry);
        return true;
    }
    // When the oldest connection still waiting for its headers came; none when none waits.
    std::optional<Clock::time_point> oldestForRequest() {
        std::lock_guard lock(mutex_);
        auto oldest = std::find_if(list_.begin(), list_.end(), [](const Waiting& w) { return w.forRequest; });
        return oldest == list_.end() ? std::nullopt : std::optional(oldest->since);
    }
    // Closes the oldest connection still waiting for its headers; false when none waits.
    bool closeOldest() {
        return closeWhere([](const Waiting& waiting) { return waiting.forRequest; }, 1);
    }
    // Closes those past their deadline; whether any others still wait.
    bool closeExpired(Clock::time_point now) {
        closeWhere([now](const Waiting& waiting) { return waiting.deadline <= now; }, std::numeric_limits<std::size_t>::max());
        std::lock_guard lock(mutex_);
        return !list_.empty();
    }

private:
    // Closes the first `most` connections that `chosen` picks; whether it closed any.
    template <typename Predicate>
    bool closeWhere(Predicate chosen, std::size_t most) {
        std::vector<std::shared_ptr<WaitingConnection>> closing;
        {
            std::lock_guard lock(mutex_);
            for (auto waiting = list_.begin(); waiting != list_.end() && closing.size() < most;) {
                if (!chosen(*waiting)) {
                    ++waiting;
                    continue;
                }
                if (auto connection = waiting->connection.lock()) {
                    connection->taken = true;
                    closing.push_back(std::move(connection));
                }
                waiting = list_.erase(waiting);
            }
        }
        for (auto& connection : closing) connection->closeWaiting();
        return !closing.empty();
    }

    std::mutex mutex_;
    std::list<Waiting> list_;
};

}  // namespace tessik::mcp::http
