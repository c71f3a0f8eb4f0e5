#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace simkit {

class RunLoop;

using ObserverId = std::uint64_t;

// Named notifications. An observer runs on the run loop it names (posted there), or at once
// on the posting thread when it names none.
class NotificationCenter {
public:
    static NotificationCenter& shared();

    ObserverId addObserver(const std::string& name, RunLoop* deliverOn, std::function<void()> callback);
    void removeObserver(ObserverId id);
    // Safe from any thread.
    void post(const std::string& name);

private:
    struct Observer {
        std::string name;
        RunLoop* deliverOn;
        std::function<void()> callback;
    };
    std::mutex mutex_;
    std::map<ObserverId, Observer> observers_;
    ObserverId nextId_ = 1;
};

}  // namespace simkit
