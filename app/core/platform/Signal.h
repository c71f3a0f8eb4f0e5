#pragma once

// A change signal owned by one object: observers connect a callback and are told on the
// owner's thread. Adapters in app/ui turn these into Qt notifications.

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

}  // namespace varnel

#pragma pop_macro("emit")
