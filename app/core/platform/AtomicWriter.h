#pragma once

// Files the application keeps are replaced whole: written to a temporary file beside the
// target, flushed (unless the caller says otherwise), then renamed over it, so a reader
// never sees half a file.

#include "common/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// How far a write goes before it returns. `synced`: the bytes are on the disk (fsync) before
// the rename. `replaced`: the rename follows the write at once and the kernel writes the
// bytes back later; a reader still sees the old file or the new one, never a mix, but a
// power loss may undo the latest writes.
enum class WriteDurability { synced, replaced };

// Creates missing parent folders, private to the user (0700). `mode` sets the new file's
// permissions: the user's alone by default, since plans, results and settings are kept this
// way and homes may be traversable by other accounts.
tessik::Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                         unsigned mode = 0600, WriteDurability durability = WriteDurability::synced);

// An edit of a file another program owns, as its owner expects: written through symbolic
// links to their final target (a link stays a link), keeping that file's permissions; a new
// file gets `newMode`.
tessik::Result<void> rewriteFileInPlace(const std::filesystem::path& path, std::string_view bytes,
                                        unsigned newMode = 0644);

// Removes what writes cut short by a kill left behind: regular files of this user named
// "<name>.tmp-XXXXXX" (six letters or digits) directly in `folder`, save those a write in
// another process still holds (its lock lasts from the file's creation to its rename). The
// number removed.
std::size_t removeLeftTemporaries(const std::filesystem::path& folder);

// The whole file, or an error: "missing" when it does not exist, "too-large" past
// `maxBytes`, "read" for any other failure.
tessik::Result<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace varnel
