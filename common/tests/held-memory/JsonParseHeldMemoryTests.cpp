#include "common/JsonCoding.h"
#include "testing/HeldMemory.h"
#include "testing/HostileJson.h"

#include <gtest/gtest.h>

namespace tessik::json {
namespace {

using testing::HeldPeak;
using testing::manyEmptyObjects;
using testing::widened;

// Safe form: 48 MB of 16 M tiny values, under every size limit, built a tree of 2.2 GB; and
// then, refused by their number, they and a 54 MB wide object (4.5 M members) were still
// laid out whole by the fast parser before the count.
// A document of more values than its reader takes is refused after one pass over its text
// that stops as soon as it knows: the refusal holds no copy of the text and no layout of it.
TEST(JsonParse, SafeFormDocumentsOfMillionsOfValuesAreRefusedWithinBoundedMemory) {
    const std::pair<const char*, std::string (*)()> shapes[] = {
        {"16 M tiny values", [] { return manyEmptyObjects(16'000'000); }},
        {"a 48 MB wide object", [] { return widened("{}", 4'500'000); }},
    };
    for (const auto& [name, shape] : shapes) {
        SCOPED_TRACE(name);
        const std::string text = shape();
        HeldPeak peak;
        auto parsed = parse(text);
        const std::size_t held = peak.bytesAboveStart();
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.error().message.find("more than 1048576 values"), std::string::npos);
        // Without the count first, the fast parser's copy and layout of the text held 500-700 MB.
        EXPECT_LT(held, 1u << 20) << "bytes held at the peak";
    }
    // The count sees what parsing holds: a document within the limits is copied, laid out and built.
    const std::string accepted = manyEmptyObjects(10'000);
    HeldPeak peak;
    ASSERT_TRUE(parse(accepted));
    EXPECT_GT(peak.bytesAboveStart(), accepted.size());
}

}  // namespace
}  // namespace tessik::json
