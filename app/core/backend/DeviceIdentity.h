#pragma once

// The identifier this machine is known by to the backend. Never the machine's own id: a
// SHA-256 of an application prefix and /etc/machine-id, shown as an upper-case UUID, so
// the backend cannot match it with other services. Without a machine id: the one stored
// under "varnel_device_id", else a new random one, stored at once.

#include "core/platform/DefaultsStore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::DeviceIdentity {

inline constexpr char kStoredKey[] = "varnel_device_id";
inline constexpr char kMachineIdFile[] = "/etc/machine-id";

// The application's hash of a machine id, as an upper-case UUID text.
std::string hashedMachineId(std::string_view machineId);
// The machine id in `file` (32 hexadecimal digits), trimmed; none when unreadable.
std::optional<std::string> readMachineId(const std::filesystem::path& file);
// What the identifier is made of: the machine id, else the identifier stored (or a new one,
// stored at once). Main thread: it may write the store.
struct Source {
    std::optional<std::string> machineId;
    std::string stored;
};
Source source(DefaultsStore& defaults, const std::filesystem::path& machineIdFile = kMachineIdFile);
// The identifier `source` gives; any thread. A machine id is hashed only here, so the
// hashing library is not started with the application but when the backend is first asked.
std::string identifier(const Source& source);
// Both at once; main thread.
std::string resolve(DefaultsStore& defaults, const std::filesystem::path& machineIdFile = kMachineIdFile);

}  // namespace varnel::DeviceIdentity
