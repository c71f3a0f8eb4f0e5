/*
 * Checks the JSON form of rewrite, mock and intercept rules. The three samples share an id, a
 * name, a nested match pattern, an enabled flag and a creation time, and each feeds its own edit
 * table through checkVariants. Errors in the nested pattern are expected as a dotted path such as
 * matchPattern.mode. One further test pins down which keys a mock rule writes, and in what order,
 * when its optional members are absent.
 */
#include "RecordTesting.h"

#include "companion/models/RuleRecords.h"

namespace tessik::companion {
namespace {

using namespace testing;

constexpr std::string_view kRewriteRule = R"({
  "id": "B1F8C3E2-6A4D-4F1B-9C2E-7D8A5B3F1E60", "name": "To staging",
  "matchPattern": {"mode": "contains", "pattern": "api.example.com"},
  "replacementHost": "staging.example.com", "isEnabled": true, "createdAt": 690000000})";

constexpr std::string_view kMockRule = R"({
  "id": "C2A9D4F3-7B5E-4A2C-8D3F-8E9B6C4A2F71", "name": "Empty users",
  "matchPattern": {"mode": "regex", "pattern": "/users/[0-9]+"}, "httpMethod": "GET",
  "mockStatusCode": 404, "mockResponseHeaders": {"Content-Type": "application/json"},
  "mockResponseBody": "eyJlcnJvciI6Im5vbmUifQ==", "isEnabled": false, "createdAt": 690000000.5})";

// The negative createdAt is deliberate: a time before the reference point is valid and must keep
// its sign.
constexpr std::string_view kInterceptRule = R"({
  "id": "D3BAE504-8C6F-4B3D-9E40-9FAC7D5B3082", "name": "Hold payments",
  "matchPattern": {"mode": "contains", "pattern": "/pay"}, "httpMethod": "POST",
  "isEnabled": true, "createdAt": -10})";

TEST(RewriteRuleRecord, DecodesAndRejectsMembers) {
    // Unknown members are dropped at both levels, in the rule and inside its pattern. When the
    // pattern is not an object the error stops at matchPattern, since there is no inner member to
    // name.
    const Variant kCases[] = {
        {"extra member is ignored", set("/priority", "3"), ""},
        {"extra member in the pattern is ignored", set("/matchPattern/flags", R"("i")"), ""},
        {"pattern without pattern", drop("/matchPattern/pattern"), "matchPattern.pattern"},
        {"pattern not an object", set("/matchPattern", R"("contains")"), "matchPattern"},
        {"no replacement host", drop("/replacementHost"), "replacementHost"},
        {"created at as text", set("/createdAt", R"("yesterday")"), "createdAt"},
    };
    checkVariants<TransferableRewriteRule>(kRewriteRule, kCases);
}

TEST(MockRuleRecord, DecodesAndRejectsMembers) {
    // Method and body are optional, but the response headers must be present even when empty. 1e19
    // is a whole number above the signed 64-bit limit of about 9.22e18, so it fails for its range
    // and not for its exponent form.
    const Variant kCases[] = {
        {"no method", drop("/httpMethod"), ""},
        {"method null", set("/httpMethod", "null"), ""},
        {"no body", drop("/mockResponseBody"), ""},
        {"body null", set("/mockResponseBody", "null"), ""},
        {"body not Base64", set("/mockResponseBody", R"("{}")"), "mockResponseBody"},
        {"no response headers", drop("/mockResponseHeaders"), "mockResponseHeaders"},
        {"empty response headers", set("/mockResponseHeaders", "{}"), ""},
        {"status with a fraction", set("/mockStatusCode", "404.5"), "mockStatusCode"},
        {"status beyond 64 bits", set("/mockStatusCode", "1e19"), "mockStatusCode"},
        {"pattern without mode", drop("/matchPattern/mode"), "matchPattern.mode"},
        {"isEnabled as number", set("/isEnabled", "0"), "isEnabled"},
    };
    checkVariants<TransferableMockRule>(kMockRule, kCases);
}

TEST(MockRuleRecord, WithoutMethodAndBodyWritesExactlySevenKeys) {
    auto json = parseOrFail(kMockRule);
    json.erase("httpMethod");
    json.erase("mockResponseBody");
    auto written = reencode<TransferableMockRule>(json::dumpCompact(json));
    ASSERT_TRUE(written);
    std::vector<std::string> keys;
    for (const auto& [key, value] : written->items()) keys.push_back(key);
    // The sample has nine keys and two were erased, which leaves these seven. Comparing vectors
    // checks the order too, so moving a field in the record breaks this test.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "matchPattern", "mockStatusCode", "mockResponseHeaders",
                                              "isEnabled", "createdAt"}));
}

TEST(InterceptRuleRecord, DecodesAndRejectsMembers) {
    // The method may be left out, but a number is not converted to text. The enabled flag has no
    // default: leaving it out is an error.
    const Variant kCases[] = {
        {"no method", drop("/httpMethod"), ""},
        {"no isEnabled", drop("/isEnabled"), "isEnabled"},
        {"isEnabled as 1", set("/isEnabled", "1"), "isEnabled"},
        {"no pattern", drop("/matchPattern"), "matchPattern"},
        {"method as number", set("/httpMethod", "2"), "httpMethod"},
    };
    checkVariants<TransferableInterceptRule>(kInterceptRule, kCases);
}

}  // namespace
}  // namespace tessik::companion
