// A crash report file as tessik_get_crash_log reads it: whatever the file holds, the answer
// is the report's text or the note that there is none.

#include "tools/ToolGroups.h"

#include "common/Paths.h"

#include "testing/TemporaryDirectory.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessik::testing::TemporaryDirectory folder("tessik-crash-fuzz");
    std::ofstream(folder.path() / tessik::crashFileName("com.example.shop"), std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto text = tessik::mcp::tools::crashLogIn(folder.path(), std::string("com.example.shop"));
    if (!text.starts_with("CRASH REPORT") && !text.starts_with("No crash log found")) std::abort();
    return 0;
}
