// The answers of `simctl getenv` (three lines of input: width, height, scale) and of
// `adb shell wm size`.
#include "core/devices/ScreenSize.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)varnel::ScreenSize::parseWmSize(text);
    auto first = text.find('\n');
    auto second = first == std::string_view::npos ? first : text.find('\n', first + 1);
    if (second != std::string_view::npos)
        (void)varnel::ScreenSize::simulatorSize(text.substr(0, first), text.substr(first + 1, second - first - 1),
                                                text.substr(second + 1));
    return 0;
}
