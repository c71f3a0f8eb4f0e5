#pragma once

// A stored file we cannot understand is moved aside, never overwritten: the user's data
// stays on disk for a person to recover, and the user is told where it went.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// "<stem>.corrupted-<unix seconds><extension>" beside `file`; the n-th name taken in the same
// second gets "-<n>" after the seconds, so no copy is ever written over another.
std::filesystem::path quarantinePath(const std::filesystem::path& file, int attempt = 0);
// Renames `file` to a quarantine path no other file holds: that path, or nothing when the
// file stayed in its place. `inItsPlace` names what Varnel uses instead, for the notice
// (empty: nothing).
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file, std::string inItsPlace = {});
// Copies `file` to a quarantine path no other file holds, leaving it in place.
std::optional<std::filesystem::path> copyAside(const std::filesystem::path& file);

struct SetAsideFile {
    std::filesystem::path file;
    std::filesystem::path aside;
    std::string inItsPlace;
    bool operator==(const SetAsideFile&) const = default;
};
// Every whole file moved aside in this process, oldest first: the log at start and the
// window tell the user.
std::vector<SetAsideFile> filesSetAside();
// "<name> could not be read; it was set aside as <path>. Varnel started without it.", or
// "... Varnel started with <in its place> instead."
std::string setAsideNotice(const SetAsideFile& setAside);

}  // namespace varnel
