// A navigation path file as found on disk, loaded and then merged into.
#include "core/library/NavPathStore.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The process id in the name keeps fuzzing processes that run side by side out of each other's
    // folder.
    static const auto folder = std::filesystem::temp_directory_path() / ("varnel-nav-fuzz-" + std::to_string(::getpid()));
    // Starting empty keeps files left by the previous input from affecting this one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    varnel::NavPathStore store(folder);
    std::ofstream(folder / "app_ios.json", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    (void)store.loadPaths("app", "ios", 1'800'000'000.0);
    // The text holds one route, so the save passes its early return and has to read and merge the
    // fuzzed file.
    store.extractAndSaveFromText("NAVIGATION_PATH:\nA -> B", "app", "ios", 1'800'000'000.0);
    return 0;
}
