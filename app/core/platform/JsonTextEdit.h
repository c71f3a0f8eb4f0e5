#pragma once

// Edits one member of a JSON document in its text, so every other byte of a file another
// program owns (its order, spacing, escapes, numbers as written) stays as it was.

#include "common/Result.h"

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace varnel {

// `text` with the member at `keys` (object keys from the top) set to `value`: its value
// replaced when present (the last of duplicate keys, the one a reader keeps), else the
// missing members added at the end of their object in the indentation of their siblings.
// `text` must be a valid JSON object whose members along `keys` are objects; an Error
// otherwise.
tessik::Result<std::string> setJsonMemberInText(std::string_view text, const std::vector<std::string>& keys,
                                                const nlohmann::ordered_json& value);

}  // namespace varnel
