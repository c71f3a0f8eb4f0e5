#pragma once

// Service discovery on this machine, standing in for DNS-SD: the probe advertises its
// listener under a service type and a name; the MCP server browses for that type.
//
// The backend is a per-user directory holding one small JSON file per advertised
// service. An advertisement lasts as long as its handle; entries whose process has
// gone are ignored and cleaned up by browsers.

#include "common/Result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tessik::discovery {

struct ServiceRecord {
    std::string type;  // such as "_tessik._tcp"
    std::string name;  // such as the device's name
    std::string host;  // an address to connect to
    std::uint16_t port = 0;
    int pid = 0;       // the advertising process

    bool operator==(const ServiceRecord&) const = default;
};

// Ends its advertisement when destroyed.
class Advertisement {
public:
    virtual ~Advertisement() = default;
    virtual const ServiceRecord& record() const = 0;
};

class ServiceRegistry {
public:
    virtual ~ServiceRegistry() = default;
    // Publishes `record` (its pid is filled in) until the returned handle is destroyed.
    virtual Result<std::unique_ptr<Advertisement>> advertise(ServiceRecord record) = 0;
    // The live services of `type`, oldest first.
    virtual std::vector<ServiceRecord> browse(std::string_view type) = 0;
};

// The directory registry. The default directory is TESSIK_DISCOVERY_DIR when set, else
// a per-user directory under XDG_RUNTIME_DIR or /tmp.
class DirectoryRegistry : public ServiceRegistry {
public:
    explicit DirectoryRegistry(std::filesystem::path directory = defaultDirectory());
    static std::filesystem::path defaultDirectory();

    Result<std::unique_ptr<Advertisement>> advertise(ServiceRecord record) override;
    std::vector<ServiceRecord> browse(std::string_view type) override;

    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
};

// Watches a registry for one service type and reports the current list whenever it
// changes (the first report comes at once, even when empty), on its own thread. Stops
// when destroyed; `registry` must outlive it.
class Browser {
public:
    using ChangeHandler = std::function<void(const std::vector<ServiceRecord>&)>;

    Browser(ServiceRegistry& registry, std::string type, ChangeHandler onChange,
            std::chrono::milliseconds interval = std::chrono::milliseconds(200));
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

private:
    std::jthread thread_;
};

}  // namespace tessik::discovery
