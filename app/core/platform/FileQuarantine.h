#pragma once

// A stored file we cannot understand is moved aside, never overwritten: the user's data
// stays on disk for a person to recover.

#include <filesystem>

namespace varnel {

// "<stem>.corrupted-<unix seconds><extension>" beside `file`.
std::filesystem::path quarantinePath(const std::filesystem::path& file);
// Renames `file` to its quarantine path; true when it is gone from its place.
bool moveAside(const std::filesystem::path& file);

}  // namespace varnel
