// git's answers as the git-diff plan reads them: NUL-separated paths, the diff, the message.
#include "core/agent/GitWatcher.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths;
    for (std::size_t start = 0; start < text.size();) {
        auto end = std::min(text.find('\0', start), text.size());
        paths.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (const auto& path : paths) (void)varnel::GitWatcher::categorizeFile(path);
    (void)varnel::GitWatcher::buildTestPrompt(paths, text, text);
    return 0;
}
