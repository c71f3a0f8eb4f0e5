#pragma once

// A change signal owned by one object: observers connect a callback and are told on the
// owner's thread. Adapters in app/ui turn these into Qt notifications. An observer that may
// end before the signal holds a ScopedConnection.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

// Qt defines `emit` as an empty macro; the member below keeps its name in Qt code too.
#pragma push_macro("emit")
#undef emit

namespace varnel {

template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;
    using Connection = std::uint64_t;

    Connection connect(Slot slot) {
        Connection id = next_++;
        slots_.emplace(id, std::move(slot));
        return id;
    }
    void disconnect(Connection id) { slots_.erase(id); }

    // Calls every observer in connection order; observers may disconnect while being told.
    void emit(Args... args) const {
        auto observers = slots_;
        for (auto& [id, slot] : observers) slot(args...);
    }

private:
    std::map<Connection, Slot> slots_;
    Connection next_ = 1;
};

// A connection that ends with its holder: the slot is disconnected when this is destroyed,
// reset or assigned over. The signal must outlive it; declared as an observer's last member
// it ends first, before the members its slot reads.
class ScopedConnection {
public:
    ScopedConnection() = default;
    template <typename... Args>
    ScopedConnection(Signal<Args...>& signal, typename Signal<Args...>::Slot slot)
        : disconnect_([&signal, id = signal.connect(std::move(slot))] { signal.disconnect(id); }) {}
    ScopedConnection(ScopedConnection&& other) noexcept : disconnect_(std::exchange(other.disconnect_, nullptr)) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            reset();
            disconnect_ = std::exchange(other.disconnect_, nullptr);
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ~ScopedConnection() { reset(); }

    void reset() {
        if (auto disconnect = std::exchange(disconnect_, nullptr)) disconnect();
    }
    bool connected() const { return static_cast<bool>(disconnect_); }

private:
    std::function<void()> disconnect_;
};

}  // namespace varnel

#pragma pop_macro("emit")
