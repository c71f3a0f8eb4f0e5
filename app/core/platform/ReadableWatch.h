#pragma once

// A thread of its own that waits until a descriptor is readable and then calls back, on
// that thread, again and again until stopped. The callback reads what is there; the
// descriptor stays the caller's.

#include <functional>
#include <thread>

namespace varnel {

class ReadableWatch {
public:
    ReadableWatch() = default;
    ~ReadableWatch() { stop(); }
    ReadableWatch(const ReadableWatch&) = delete;
    ReadableWatch& operator=(const ReadableWatch&) = delete;

    // False when it runs already or cannot start.
    bool start(int fd, std::function<void()> onReadable);
    // Returns once the callback has ended and will not be called again.
    void stop();
    bool isRunning() const { return thread_.joinable(); }

private:
    void loop(int fd);

    std::function<void()> onReadable_;
    int wakePipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace varnel
