#pragma once

// Whether an object is still there, as the callbacks it set off see it. A callback posted to
// an executor, or handed to a service that answers later, carries a guard and does nothing
// once its owner has ended. The owner ends its lifetime first thing in its destructor, so
// that nothing runs while the rest of it is torn down. The flag is atomic, so a guard may be
// copied or read on another thread than the one that ends it.

#include <atomic>
#include <memory>
#include <utility>

namespace varnel {

class Lifetime {
public:
    class Guard {
    public:
        // True while the owner lives.
        explicit operator bool() const { return alive_->load(std::memory_order_acquire); }

    private:
        friend class Lifetime;
        explicit Guard(std::shared_ptr<const std::atomic<bool>> alive) : alive_(std::move(alive)) {}
        std::shared_ptr<const std::atomic<bool>> alive_;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { end(); }

    Guard guard() const { return Guard(alive_); }
    void end() { alive_->store(false, std::memory_order_release); }

private:
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace varnel
