#pragma once

// The user's own files on a machine other accounts share. Another account may create a
// folder or file under a name we use before we do (a shared /tmp), so what we read or write
// there must be ours: owned by this user, writable by nobody else, and not a link.

#include "common/Result.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace tessik {

// Why a file or folder with these properties cannot be trusted, or nothing when it can: it
// must be this user's own and writable by nobody else.
std::optional<std::string> distrust(const struct stat& info);

// Whether `folder` exists as a trusted folder (false when absent); an error when it exists
// and is not this user's own private folder, or is a link.
Result<bool> checkPrivateFolder(const std::filesystem::path& folder);

// Creates `folder` 0700 when it is missing (its parents as usual); an error when it exists
// and cannot be trusted.
Result<void> makePrivateFolder(const std::filesystem::path& folder);

// `folder` made private as above, or, when another account holds that name, a fresh private
// folder beside it ("<name>-XXXXXX"): what was planted there is never used.
std::filesystem::path privateFolderOrFresh(const std::filesystem::path& folder);

// The text of `path` when it is a regular file (not a link) of this user's own that nobody
// else may write, and holds at most `maxBytes`; an error otherwise ("missing" when absent).
Result<std::string> readOwnFile(const std::filesystem::path& path, std::size_t maxBytes);

// Writes `text` to `path` with mode 0600 through a fresh temporary file, so no reader sees
// half of it and no link planted at `path` is followed. `Existing::keep` writes only when
// no file is there yet (the error "exists" otherwise), so racing writers agree on one text.
enum class Existing { replace, keep };
Result<void> writePrivateFile(const std::filesystem::path& path, std::string_view text,
                              Existing existing = Existing::replace);

}  // namespace tessik
