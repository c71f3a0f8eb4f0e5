#pragma once

// The core's main thread on Qt's event loop: tasks and timers run on the thread that owns
// this object (the GUI thread), in posting order. Safe to post and cancel from any thread.

#include "core/platform/Executor.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>

class QTimer;

namespace varnel {

class QtExecutor final : public QObject, public Executor {
    Q_OBJECT
public:
    explicit QtExecutor(QObject* parent = nullptr);
    ~QtExecutor() override;

    void post(Task task) override;
    TimerId postDelayed(Duration delay, Task task) override;
    TimerId startRepeating(Duration interval, Task task) override;
    void cancel(TimerId id) override;
    Clock::time_point now() const override { return Clock::now(); }

private:
    TimerId startTimer(Duration interval, bool repeating, Task task);
    void onGuiThread(std::function<void()> work);

    std::atomic<TimerId> nextId_{1};
    std::map<TimerId, QTimer*> timers_;  // GUI thread only
    // Timers asked for from another thread and not made yet; a cancel takes its id out.
    std::mutex pendingMutex_;
    std::set<TimerId> pending_;
};

}  // namespace varnel
