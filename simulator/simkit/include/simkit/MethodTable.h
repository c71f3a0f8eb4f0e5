#pragma once

#include <any>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>

namespace simkit {

// The explicit table of hook points. The toolkit calls these methods through the table, so
// a library loaded into the app (the probe) can look them up, exchange two implementations
// or set a new one and keep the old, and every caller of the toolkit then reaches the new
// body. Each entry is keyed by a class name and a method name and remembers its signature;
// lookups and exchanges with a different signature find nothing.
class MethodTable {
public:
    static MethodTable& shared();

    // Adds a method; returns false (and changes nothing) when the class already has it.
    template <typename Signature>
    bool add(const std::string& className, const std::string& method, std::function<Signature> body)
    {
        std::lock_guard lock(mutex_);
        return entries_.try_emplace(Key {className, method}, Entry {typeid(Signature), std::move(body)}).second;
    }

    // The current body, or nothing when the method is absent or has another signature.
    template <typename Signature>
    std::optional<std::function<Signature>> implementation(const std::string& className, const std::string& method) const
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(Key {className, method});
        if (it == entries_.end() || it->second.signature != typeid(Signature))
            return std::nullopt;
        return std::any_cast<std::function<Signature>>(it->second.body);
    }

    // Installs a new body and returns the one it replaced; nothing (and no change) when the
    // method is absent or has another signature.
    template <typename Signature>
    std::optional<std::function<Signature>> setImplementation(const std::string& className, const std::string& method,
        std::function<Signature> body)
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(Key {className, method});
        if (it == entries_.end() || it->second.signature != typeid(Signature))
            return std::nullopt;
        auto previous = std::any_cast<std::function<Signature>>(std::move(it->second.body));
        it->second.body = std::move(body);
        return previous;
    }

    // Swaps the bodies of two methods of one class; false when either is absent or their
    // signatures differ.
    bool exchange(const std::string& className, const std::string& first, const std::string& second);

    bool contains(const std::string& className, const std::string& method) const;

    // Calls the current body. The method must exist with this signature: the toolkit only
    // calls entries it registered itself.
    template <typename Signature, typename... Args>
    decltype(auto) call(const std::string& className, const std::string& method, Args&&... args) const
    {
        auto body = implementation<Signature>(className, method);
        if (!body)
            missing(className, method);
        return (*body)(std::forward<Args>(args)...);
    }

private:
    struct Key {
        std::string className;
        std::string method;
        auto operator<=>(const Key&) const = default;
    };
    struct Entry {
        std::type_index signature;
        std::any body;
    };

    [[noreturn]] static void missing(const std::string& className, const std::string& method);

    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
};

}  // namespace simkit
