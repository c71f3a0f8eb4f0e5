/*
 * Keeps a process-wide list of protocol classes, newest registration first. Every access takes the
 * registry's mutex, so threads may register and look up at the same time.
 */
#include "simkit/net/UrlProtocol.h"

#include <algorithm>
#include <mutex>

namespace simkit::net {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<const UrlProtocolClass>> classes;
};

Registry& registry()
{
    // Allocated once and not deleted, so it can still be used while other static objects are being
    // destroyed at exit.
    static Registry* shared = new Registry;
    return *shared;
}

}  // namespace

void UrlProtocolClass::registerClass(std::shared_ptr<const UrlProtocolClass> protocolClass)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // A class registered again moves to the front, as the latest registration.
    std::erase(shared.classes, protocolClass);
    shared.classes.insert(shared.classes.begin(), std::move(protocolClass));
}

void UrlProtocolClass::unregisterClass(const std::shared_ptr<const UrlProtocolClass>& protocolClass)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    std::erase(shared.classes, protocolClass);
}

std::vector<std::shared_ptr<const UrlProtocolClass>> UrlProtocolClass::registeredClasses()
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // Returns a copy made under the lock, so callers can walk it while others register.
    return shared.classes;
}

}  // namespace simkit::net
