/*
 * Delivers named notifications to observers, either on a run loop they chose or directly on the
 * posting thread before post() returns.
 */
#include "simkit/NotificationCenter.h"

#include "simkit/RunLoop.h"

#include <vector>

namespace simkit {

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

ObserverId NotificationCenter::addObserver(const std::string& name, RunLoop* deliverOn, std::function<void()> callback)
{
    std::lock_guard lock(mutex_);
    auto id = nextId_++;
    observers_.emplace(id, Observer {name, deliverOn, std::move(callback)});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::lock_guard lock(mutex_);
    observers_.erase(id);
}

void NotificationCenter::post(const std::string& name)
{
    // Copies are called after the lock is released, so a callback may add or remove observers
    // without deadlock. An observer removed meanwhile still gets this notification.
    std::vector<Observer> matching;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, observer] : observers_)
            if (observer.name == name)
                matching.push_back(observer);
    }
    for (auto& observer : matching) {
        if (observer.deliverOn)
            observer.deliverOn->post(observer.callback);
        else
            observer.callback();
    }
}

}  // namespace simkit
