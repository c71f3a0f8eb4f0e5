/*
 * Turns tasks into queued calls and QTimers on this object's thread. startTimer() returns its id
 * at once; when called from another thread, the id waits in pending_ until a queued call makes the
 * timer and enters it in timers_. cancel() does its work on the owning thread too, and looks in
 * both places.
 */
#include "adapters/QtExecutor.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace varnel {

QtExecutor::QtExecutor(QObject* parent) : QObject(parent) {}

QtExecutor::~QtExecutor() {
    for (auto& [id, timer] : timers_) delete timer;
}

void QtExecutor::post(Task task) {
    // Queued even when called on the owning thread, so a task never runs inside post() itself.
    QMetaObject::invokeMethod(this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

TimerId QtExecutor::postDelayed(Duration delay, Task task) { return startTimer(delay, false, std::move(task)); }

TimerId QtExecutor::startRepeating(Duration interval, Task task) { return startTimer(interval, true, std::move(task)); }

void QtExecutor::onGuiThread(std::function<void()> work) {
    if (QThread::currentThread() == thread()) {
        work();
    } else {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    }
}

TimerId QtExecutor::startTimer(Duration interval, bool repeating, Task task) {
    TimerId id = nextId_++;
    auto make = [this, id, interval, repeating, task = std::move(task)] {
        auto* timer = new QTimer(this);
        timer->setSingleShot(!repeating);
        timer->setInterval(static_cast<int>(interval.count()));
        timers_[id] = timer;
        connect(timer, &QTimer::timeout, this, [this, id, repeating, task] {
            // A one-shot timer gives up its entry before the task runs, so a cancel from inside
            // the task finds nothing. The timer is still emitting here, hence deleteLater().
            if (!repeating) {
                auto found = timers_.find(id);
                if (found == timers_.end()) return;
                found->second->deleteLater();
                timers_.erase(found);
            }
            task();
        });
        timer->start();
    };
    if (QThread::currentThread() == thread()) {
        make();
        return id;
    }
    {
        std::lock_guard lock(pendingMutex_);
        // The id goes in before the call is queued; otherwise the call could run first, miss the
        // id and make no timer.
        pending_.insert(id);
    }
    QMetaObject::invokeMethod(this, [this, id, make = std::move(make)] {
        {
            // Gone from the pending set: cancelled before the timer was made.
            std::lock_guard lock(pendingMutex_);
            if (pending_.erase(id) == 0) return;
        }
        make();
    }, Qt::QueuedConnection);
    return id;
}

void QtExecutor::cancel(TimerId id) {
    onGuiThread([this, id] {
        auto found = timers_.find(id);
        if (found == timers_.end()) {
            // Not made yet, or already fired: only the first needs remembering.
            std::lock_guard lock(pendingMutex_);
            pending_.erase(id);
            return;
        }
        // Deletion waits for the event loop, so the timer is stopped first to keep it from firing
        // meanwhile.
        found->second->stop();
        found->second->deleteLater();
        timers_.erase(found);
    });
}

}  // namespace varnel
