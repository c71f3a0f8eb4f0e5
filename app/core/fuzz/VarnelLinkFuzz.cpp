// A varnel link as another program hands it over (the URL, its query, the second decoding
// of a prompt and the check of its Figma frame link), and an inbox file's text turned into
// its request.
#include "core/shell/HandoverChecks.h"
#include "core/shell/InboxWatcher.h"
#include "core/shell/VarnelURL.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto url = varnel::parseVarnelURL(text)) {
        if (auto prompt = url->query.find("prompt"); prompt != url->query.end())
            (void)varnel::percentDecoded(prompt->second);
        if (auto figma = url->query.find("figma"); figma != url->query.end())
            (void)varnel::figmaFrameLink(figma->second);
    }
    (void)varnel::figmaFrameLink(text);
    if (auto json = tessik::json::parse(text); json && json->is_object())
        (void)varnel::InboxWatcher::requestFrom(*json, "inbox");
    return 0;
}
