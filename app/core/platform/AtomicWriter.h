#pragma once

// Files the application keeps are replaced whole: written to a temporary file beside the
// target, flushed, then renamed over it, so a reader never sees half a file.

#include "common/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// Creates missing parent folders. `mode` sets the new file's permissions (0600 for secrets).
tessik::Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                         unsigned mode = 0644);

// The whole file, or an error: "missing" when it does not exist, "too-large" past
// `maxBytes`, "read" for any other failure.
tessik::Result<std::string> readWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace varnel
