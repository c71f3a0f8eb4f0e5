// The app's standard error as the probe reads it: bytes cut into lines in two reads split
// at the first byte's value, with a small cap on a partial line, then each line parsed into
// level, category and message.

#include "log/LogLineParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessik::probe;
    constexpr std::size_t kCap = 256;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    LineSplitter splitter(kCap);
    auto onLine = [](std::string_view line) {
        if (line.find('\n') != std::string_view::npos) std::abort();
        if (!isRecordableLine(line)) return;
        auto parsed = parseLogLine(line);
        if (parsed.message.size() > line.size() || parsed.category.empty()) std::abort();
        if (parsed.level != "DEBUG" && parsed.level != "INFO" && parsed.level != "WARN" && parsed.level != "ERROR")
            std::abort();
    };
    std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    splitter.append(text.substr(0, cut), onLine);
    splitter.append(text.substr(cut), onLine);
    if (splitter.bufferedSize() > kCap) std::abort();
    (void)normalizeLevel(text);
    return 0;
}
