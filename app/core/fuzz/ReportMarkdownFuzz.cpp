// The agent's final report as the feed shows it: every line classified and escaped. The
// escaped text may hold no markup but the few tags the escaper builds.
#include "core/feed/MarkdownLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& line : varnel::MarkdownLines::reportLines(text)) {
        if (line.kind != varnel::MarkdownLines::LineKind::body && line.kind != varnel::MarkdownLines::LineKind::quote)
            continue;
        std::string_view html = line.text;
        for (auto at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
            auto tag = html.substr(at);
            bool ours = false;
            for (std::string_view allowed : {"<b>", "</b>", "<i>", "</i>", "<code>", "</code>"})
                ours = ours || tag.starts_with(allowed);
            if (!ours) std::abort();
        }
    }
    return 0;
}
