#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace simkit::net {

// Where a session runs its delegate's callbacks and its completion handlers.
class DelegateQueue {
public:
    virtual ~DelegateQueue() = default;
    virtual void post(std::function<void()> work) = 0;
};

// Runs posted work one item at a time, in order, on its own thread. Dropping the last
// reference lets the work in hand finish first; that may happen inside the queue's own
// work (a completion that releases its session), so the thread owns the queue's state.
class SerialQueue final : public DelegateQueue {
public:
    static std::shared_ptr<SerialQueue> create(std::string label);
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> work) override;
    bool isCurrentThread() const { return std::this_thread::get_id() == threadId_; }
    const std::string& label() const { return label_; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> work;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<State>& state);

    std::string label_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace simkit::net
