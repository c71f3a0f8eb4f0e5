// The one reader from outside text to a JSON tree: whatever it accepts writes back as text
// it reads again, and what it refuses as not JSON the tree library's own parser refuses
// too (checked up to 64 KB, where that slower parser is quick). The seeds hold each large
// shape (many tiny values, wide objects, deep nesting, a big string under wide levels) for
// the sanitizers to watch.

#include "common/JsonCoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = tessik::json::parse(text);
    if (!parsed) {
        if (parsed.error().message == "not valid JSON" && size <= 64 * 1024 && tessik::json::Json::accept(text))
            std::abort();
        return 0;
    }
    auto again = tessik::json::parse(tessik::json::dumpCompact(*parsed));
    if (!again) std::abort();
    return 0;
}
