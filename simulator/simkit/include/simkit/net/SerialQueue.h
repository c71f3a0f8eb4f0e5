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
// reference lets the work in hand finish first.
class SerialQueue final : public DelegateQueue {
public:
    static std::shared_ptr<SerialQueue> create(std::string label);
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> work) override;
    bool isCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    const std::string& label() const { return label_; }

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace simkit::net
