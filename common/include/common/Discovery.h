#pragma once

// Service discovery on this machine, standing in for DNS-SD: the probe advertises its
// listener under a service type and a name; the MCP server browses for that type.
//
// The backend is a per-user directory holding one small JSON file per advertised
// service. An advertisement lasts as long as its handle; entries whose process has
// gone (or is a zombie nobody has reaped yet) are ignored and cleaned up by browsers. Another local user must not be able to
// plant a service: the directory is made private, and a directory or record that is not
// this user's own, or that others may write, is refused.

#include "common/Result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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
    // What a client shows first to be served (see common/Secret.h); empty: no check. The
    // registry is private to the user, so only the user's own programs can read it.
    std::string secret;
    // The app the advertising process is (its bundle identifier); empty: not told. A client
    // that knows which app it tests picks that app's record by it.
    std::string bundleId;

    bool operator==(const ServiceRecord&) const = default;
};

// Ends its advertisement when destroyed.
class Advertisement {
public:
    virtual ~Advertisement() = default;
    virtual const ServiceRecord& record() const = 0;
    // The file that holds the record, for a registry kept in files: what a process that is
    // ending removes by itself (see DirectoryRegistry); empty for other registries.
    virtual std::filesystem::path recordFile() const { return {}; }
};

class ServiceRegistry {
public:
    virtual ~ServiceRegistry() = default;
    // Publishes `record` (its pid is filled in) until the returned handle is destroyed.
    virtual Result<std::unique_ptr<Advertisement>> advertise(ServiceRecord record) = 0;
    // The live services of `type`, oldest first (a relaunched app's is the last); an error
    // when the registry cannot be read or trusted.
    virtual Result<std::vector<ServiceRecord>> list(std::string_view type) = 0;
    // The same, none when listing fails.
    std::vector<ServiceRecord> browse(std::string_view type);
};

// The directory registry. The default directory is discoveryDir() (common/Paths.h), which
// every process of the user derives alike.
class DirectoryRegistry : public ServiceRegistry {
public:
    // Receives a line about each refused record (once per file); default: standard error.
    using Log = std::function<void(std::string_view)>;

    explicit DirectoryRegistry(std::filesystem::path directory = defaultDirectory(), Log log = {});
    static std::filesystem::path defaultDirectory();

    Result<std::unique_ptr<Advertisement>> advertise(ServiceRecord record) override;
    Result<std::vector<ServiceRecord>> list(std::string_view type) override;

    const std::filesystem::path& directory() const { return directory_; }

private:
    std::optional<ServiceRecord> readRecord(const std::filesystem::path& path);
    void refuse(const std::filesystem::path& path, std::string_view reason);

    std::filesystem::path directory_;
    Log log_;
    std::mutex refusedMutex_;
    std::set<std::filesystem::path> refused_;  // logged already
};

// Watches a registry for one service type and reports the current list whenever it
// changes (the first report comes at once, even when empty), on its own thread. A
// registry that cannot be listed is reported once to `onFailure`, and the watch ends
// there. Stops when destroyed; `registry` must outlive it.
class Browser {
public:
    using ChangeHandler = std::function<void(const std::vector<ServiceRecord>&)>;
    using FailureHandler = std::function<void(const Error&)>;

    Browser(ServiceRegistry& registry, std::string type, ChangeHandler onChange,
            std::chrono::milliseconds interval = std::chrono::milliseconds(200), FailureHandler onFailure = {});
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

private:
    std::jthread thread_;
};

}  // namespace tessik::discovery
