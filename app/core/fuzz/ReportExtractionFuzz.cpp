// A feed item's text searched for the report: the marked object cut out, then decoded. Each
// input is also read as the text after a marker, so every large shape is scanned whole.
#include "core/model/TestReportParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)varnel::TestReportParser::extractJSONAfterMarker("REPORT_JSON:", text);
    (void)varnel::TestReportParser::extractJSONAfterMarker("REPORT_JSON:", "REPORT_JSON:" + text);
    std::vector<varnel::FeedItem> items;
    items.emplace_back(varnel::FeedItemType::complete, varnel::kFinalReportTitle, text);
    (void)varnel::TestReportParser::parseTestReport(items);
    return 0;
}
