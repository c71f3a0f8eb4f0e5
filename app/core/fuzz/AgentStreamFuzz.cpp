// A run's and a follow-up's stream-JSON lines, mapped to feed items, then the exit classified.
#include "core/agent/ClaudeStreamMapper.h"
#include "core/agent/FollowUpStreamMapper.h"

#include <cstddef>
#include <cstdint>

// Splits the input at newlines and gives each line to both mappers, which keep their state across
// lines, then classifies the exit with the run's result text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t items = 0;
    varnel::ClaudeStreamMapper run([&items](varnel::FeedItem) { ++items; });
    varnel::FollowUpStreamMapper followUp([&items](varnel::FeedItem) { ++items; }, [](const std::string&) {});
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        run.mapLine(line);
        followUp.mapLine(line);
        // A last line without a newline must empty the text here, because npos + 1 wraps to 0 and
        // would repeat it forever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    (void)varnel::runClosingItem(1, run.resultText(), false, std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
