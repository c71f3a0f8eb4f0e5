/*
 * Checks that QA results decode from JSON and are written back unchanged, both singly and as a
 * list. One valid sample feeds the edit table and is also repeated to build the array for the list
 * test.
 */
#include "RecordTesting.h"

#include "companion/models/QARecords.h"

namespace tessik::companion {
namespace {

using namespace testing;

constexpr std::string_view kQAResult = R"({
  "id": "E4CBF615-9D70-4C4E-A051-A0BD8E6C4193", "title": "Login works", "notes": "Use the test account",
  "priority": "High", "endpoints": ["/auth/login", "/auth/refresh"], "status": "FAILED",
  "failNotes": "500 on refresh", "attachedRequestIds": ["F5DC0726-AE81-4D5F-B162-B1CE9F7D52A4"]})";

TEST(QAResultRecord, DecodesAndRejectsMembers) {
    // Status is free text, even empty, and failNotes may be empty but neither missing nor null.
    // Lists may be empty but not missing.
    const Variant kCases[] = {
        {"no fail notes", drop("/failNotes"), "failNotes"},
        {"fail notes null", set("/failNotes", "null"), "failNotes"},
        {"empty fail notes", set("/failNotes", R"("")"), ""},
        {"status of any text", set("/status", R"("passed")"), ""},
        {"empty status", set("/status", R"("")"), ""},
        {"no endpoints", set("/endpoints", "[]"), ""},
        {"endpoints missing", drop("/endpoints"), "endpoints"},
        {"no attached requests", set("/attachedRequestIds", "[]"), ""},
        {"attached request not a UUID", set("/attachedRequestIds/0", R"("abc")"), "attachedRequestIds[0]"},
        {"priority as number", set("/priority", "1"), "priority"},
        {"extra member is ignored", set("/owner", R"("qa")"), ""},
    };
    checkVariants<TransferableQAResult>(kQAResult, kCases);
}

TEST(QAResultRecord, ListOfResultsIsABareArray) {
    // "event.qaStatusChanged" carries the results as a JSON array; one bad element fails it.
    std::string good = "[" + std::string(kQAResult) + "," + std::string(kQAResult) + "]";
    auto results = json::decodeText<std::vector<TransferableQAResult>>(good);
    ASSERT_TRUE(results.ok());
    EXPECT_EQ(results->size(), 2u);
    // The first element is valid, so the error must point at index 1, counted from zero. That
    // element also lacks its other members, but id is read first and is the one reported.
    expectFailsAt<std::vector<TransferableQAResult>>("[" + std::string(kQAResult) + R"(,{"id":"x"}])", "[1].id");
}

}  // namespace
}  // namespace tessik::companion
