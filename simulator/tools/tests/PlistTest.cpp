/*
 * Checks the plist writer and reader against each other, then the reader's refusals, then the
 * plutil command built on top, which takes its streams as parameters and so runs here in-process.
 */
#include "Plist.h"

#include <gtest/gtest.h>

#include <sstream>

namespace simkit::tools {
namespace {

using tessik::json::Json;

TEST(Plist, RoundTripsTheSubsetTheListingUses) {
    // Covers nesting, empty containers, both number kinds, both booleans, and characters XML must
    // escape.
    Json value = {{"com.tessik.SampleShop", {{"ApplicationType", "User"}, {"CFBundleDisplayName", "Shop <&> \"1\""},
                                             {"Count", 3}, {"Ratio", 0.5}, {"On", true}, {"Off", false},
                                             {"List", {"a", Json::object(), Json::array()}}}}};
    auto back = fromXmlPlist(toXmlPlist(value));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, value);
}

TEST(Plist, RejectsWhatItDoesNotKnow) {
    // In order: empty text, a key without a value, an unsupported element, an unknown entity and
    // unclosed tags.
    for (const char* text : {"", "<plist><dict><key>a</key></dict></plist>", "<plist><data>AA==</data></plist>",
                             "<plist><string>a &bogus; b</string></plist>", "<plist><dict>"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(fromXmlPlist(text));
    }
    // Six hundred nested arrays, none closed, must end in an error result, not a crash.
    std::string deep = "<plist>";
    for (int i = 0; i < 600; ++i) deep += "<array>";
    EXPECT_FALSE(fromXmlPlist(deep));
}

TEST(Plist, PlutilConvertsStandardInputToJson) {
    std::istringstream in(toXmlPlist(Json {{"a", "b"}}));
    std::ostringstream out, err;
    EXPECT_EQ(runPlutil({"-convert", "json", "-o", "-", "-"}, in, out, err), 0);
    EXPECT_EQ(out.str(), "{\"a\":\"b\"}\n");
    std::istringstream again("x");
    EXPECT_EQ(runPlutil({"-convert", "xml1", "x"}, again, out, err), 1);
}

}  // namespace
}  // namespace simkit::tools
