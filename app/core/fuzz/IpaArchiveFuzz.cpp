// A picked .ipa as the installer unpacks it: any bytes as a zip archive into a fresh folder,
// with small limits; nothing may land outside that folder.
#include "core/devices/BuildInstaller.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    std::string base = (fs::temp_directory_path() / "varnel-ipa-fuzz-XXXXXX").string();
    if (!::mkdtemp(base.data())) return 0;
    fs::path folder = fs::path(base) / "unpacked";
    fs::create_directory(folder);
    (void)varnel::BuildInstaller::unpackArchiveData(
        std::string_view(reinterpret_cast<const char*>(data), size), folder, {.maxEntries = 64, .maxBytes = 1 << 20});
    // Only the folder may hold what was unpacked.
    for (const auto& entry : fs::directory_iterator(base))
        if (entry.path() != folder) std::abort();
    std::error_code ignored;
    fs::remove_all(base, ignored);
    return 0;
}
