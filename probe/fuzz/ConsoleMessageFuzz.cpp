// A message body a web page posts to the console handler: JSON text as the page could
// build it, read by the common JSON reader, then turned into a console entry.
#include "web/ConsoleEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessik;
    auto body = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!body) return 0;
    auto entry = probe::consoleEntryFrom(*body, 1.5);
    if (entry && (entry->message.size() > probe::kConsoleTextLimit || entry->level.size() > probe::kConsoleTextLimit))
        std::abort();
    return 0;
}
