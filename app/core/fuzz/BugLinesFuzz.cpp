// A final report's text as the debrief reads it: the report cut out of the item, its bug
// lines found, and every title checked to lie within the text.
#include "core/canvas/DebriefSummary.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& title : varnel::bugLineTitles(text)) {
        if (title.empty() || title.size() > text.size()) std::abort();
    }
    std::vector<varnel::FeedItem> items;
    items.emplace_back(varnel::FeedItemType::complete, varnel::kFinalReportTitle, text);
    (void)varnel::DebriefSummary::of(items, {}, std::nullopt, std::nullopt);
    return 0;
}
