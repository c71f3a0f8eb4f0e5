/*
 * Checks the JSON of the command records in both directions. The first test starts from one valid
 * text per command, changes a single member at a time and names the path at which decoding has to
 * fail. The second encodes commands and compares the result with the full text, so member order,
 * escaping and left-out optionals are all fixed by it.
 */
#include "RecordTesting.h"

#include "companion/models/Commands.h"

namespace tessik::companion {
namespace {

using namespace testing;

TEST(CommandRecords, DecodeAndRejectMembers) {
    {
        // Each command gets its own block, so the trace names only that command in a failure and
        // kCases can be reused as a name.
        SCOPED_TRACE("SwitchEnvironmentCommand");
        const Variant kCases[] = {
            {"not a UUID", set("/environmentId", R"("Staging")"), "environmentId"},
            {"missing", drop("/environmentId"), "environmentId"},
        };
        checkVariants<SwitchEnvironmentCommand>(R"({"environmentId":"1B4E28BA-2FA1-41D2-883F-0016D3CCA427"})", kCases);
    }
    {
        SCOPED_TRACE("ClearStoreCommand");
        const Variant kCases[] = {{"null", set("/storeName", "null"), "storeName"}};
        checkVariants<ClearStoreCommand>(R"({"storeName":"network"})", kCases);
    }
    {
        SCOPED_TRACE("ToggleRuleCommand");
        const Variant kCases[] = {
            {"no rule type", drop("/ruleType"), "ruleType"},
            {"rule id not a UUID", set("/ruleId", R"("1234")"), "ruleId"},
        };
        checkVariants<ToggleRuleCommand>(R"({"ruleType":"mock","ruleId":"C2A9D4F3-7B5E-4A2C-8D3F-8E9B6C4A2F71"})",
                                         kCases);
    }
    {
        SCOPED_TRACE("ReplayRequestCommand");
        // The valid body "aGk=" is Base64 for "hi". "abc" fails because three characters without
        // padding are not a full group of four. For a bad header value the path goes down to the
        // single header, headers.X-Count, and does not stop at headers.
        const Variant kCases[] = {
            {"no headers", drop("/headers"), "headers"},
            {"empty headers", set("/headers", "{}"), ""},
            {"no body", drop("/body"), ""},
            {"body null", set("/body", "null"), ""},
            {"body not Base64", set("/body", R"("abc")"), "body"},
            {"header value not text", set("/headers/X-Count", "2"), "headers.X-Count"},
        };
        checkVariants<ReplayRequestCommand>(
            R"({"url":"https://api.example.com/v1/items","method":"PUT","headers":{"Content-Type":"text/plain"},"body":"aGk="})",
            kCases);
    }
    {
        SCOPED_TRACE("FireDeepLinkCommand");
        const Variant kCases[] = {
            {"extra members", set("/source", R"("agent")"), ""},
            {"url as number", set("/url", "1"), "url"},
        };
        checkVariants<FireDeepLinkCommand>(R"({"url":"myapp://settings/profile"})", kCases);
    }
    {
        SCOPED_TRACE("MarkQACommand");
        // The last two failures in the list differ in depth: a bad id is reported at its index,
        // requestIds[0], but a valid UUID given as bare text is reported at requestIds, since
        // there the list itself is missing.
        const Variant kCases[] = {
            {"no notes", drop("/notes"), ""},
            {"notes null", set("/notes", "null"), ""},
            {"no request ids", drop("/requestIds"), ""},
            {"empty request ids stay an empty list", set("/requestIds", "[]"), ""},
            {"request id not a UUID", set("/requestIds/0", R"("r1")"), "requestIds[0]"},
            {"request ids not a list", set("/requestIds", R"("F5DC0726-AE81-4D5F-B162-B1CE9F7D52A4")"), "requestIds"},
            {"no item", drop("/itemId"), "itemId"},
        };
        checkVariants<MarkQACommand>(
            R"({"itemId":"E4CBF615-9D70-4C4E-A051-A0BD8E6C4193","notes":"ok on iOS 17","requestIds":["F5DC0726-AE81-4D5F-B162-B1CE9F7D52A4"]})",
            kCases);
    }
    {
        SCOPED_TRACE("FetchBodyCommand");
        const Variant kCases[] = {{"missing", drop("/requestId"), "requestId"}};
        checkVariants<FetchBodyCommand>(R"({"requestId":"F5DC0726-AE81-4D5F-B162-B1CE9F7D52A4"})", kCases);
    }
}

TEST(CommandRecords, WriteTheirExactTexts) {
    // Parsed from lower case on purpose: the expected texts below are in upper case, so they also
    // show that the writer does not echo the spelling it was given.
    const Uuid id = *Uuid::fromString("e4cbf615-9d70-4c4e-a051-a0bd8e6c4193");
    struct Case {
        std::string_view name;
        Result<std::string> written;
        std::string_view text;
    };
    const Case kCases[] = {
        {"switch environment", json::encodeText(SwitchEnvironmentCommand{id}),
         R"({"environmentId":"E4CBF615-9D70-4C4E-A051-A0BD8E6C4193"})"},
        {"mark QA with nothing but the item", json::encodeText(MarkQACommand{id, std::nullopt, std::nullopt}),
         R"({"itemId":"E4CBF615-9D70-4C4E-A051-A0BD8E6C4193"})"},
        {"mark QA with an empty list", json::encodeText(MarkQACommand{id, "", std::vector<Uuid>{}}),
         R"({"itemId":"E4CBF615-9D70-4C4E-A051-A0BD8E6C4193","notes":"","requestIds":[]})"},
        {"replay without body", json::encodeText(ReplayRequestCommand{"https://a/b", "GET", {}, std::nullopt}),
         R"({"url":"https:\/\/a\/b","method":"GET","headers":{}})"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name));
        // Must be an ASSERT, because the next line dereferences the result, which holds no text if
        // encoding failed.
        ASSERT_TRUE(c.written.ok());
        EXPECT_EQ(*c.written, c.text);
    }
}

}  // namespace
}  // namespace tessik::companion
