#include "core/platform/FileQuarantine.h"

#include <chrono>

namespace varnel {

std::filesystem::path quarantinePath(const std::filesystem::path& file) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    auto name = file.stem().string() + ".corrupted-" + std::to_string(seconds) + file.extension().string();
    return file.parent_path() / name;
}

bool moveAside(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::rename(file, quarantinePath(file), error);
    return !error;
}

}  // namespace varnel
