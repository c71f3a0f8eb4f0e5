/*
 * Checks how stored preferences and keychain records are read from JSON and written back.
 * Table-driven tests apply one edit at a time to a valid record and state which member, if any,
 * decoding must complain about. Keychain entries have two forms, so further tests read in one
 * form, write in another and compare the resulting keys or the whole object.
 */
#include "RecordTesting.h"

#include "companion/models/StorageRecords.h"

namespace tessik::companion {
namespace {

using namespace testing;

TEST(UserDefaultsEntryRecord, DecodesAndRejectsMembers) {
    // Each row holds a name, one edit to the valid record below, and the key the decode error must
    // name. An empty key means the edited record must still decode, as with an empty display
    // value.
    const Variant kCases[] = {
        {"extra member is dropped", set("/domain", R"("app")"), ""},
        {"no value type", drop("/valueType"), "valueType"},
        {"id as number", set("/id", "1"), "id"},
        {"empty display value", set("/displayValue", R"("")"), ""},
    };
    checkVariants<TransferableUserDefaultsEntry>(
        R"({"id":"onboarding.done","key":"onboarding.done","displayValue":"true","valueType":"Bool"})", kCases);
}

// Has every optional member set, including a date with a fraction, so a member lost on the way
// shows up in the comparisons below.
constexpr std::string_view kProbeFormEntry = R"({
  "id": "kc-1", "itemClass": "genp", "service": "com.example.auth", "account": "alice",
  "accessGroup": "TEAM.com.example", "createdAt": 600000000, "modifiedAt": 600000100.5, "label": "Token"})";

// Reads `text` in one form and writes it in another.
json::Json convert(std::string_view text, KeychainForm from, KeychainForm to) {
    auto json = parseOrFail(text);
    auto entry = TransferableKeychainEntry::fromJson(json::ObjectReader(json), from);
    // One entry goes in, so element 0 is the whole result.
    return encodeKeychainEntries({entry}, to).at(0);
}

std::vector<std::string> keysOf(const json::Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// Reading and writing can each drop members. The full entry has eight keys; reading or writing it
// in the shared form leaves six, without createdAt and modifiedAt. Absent optional members must be
// left out rather than written as null, so the minimal entry keeps four keys.
TEST(KeychainEntryRecord, EachFormWritesItsOwnKeysAndReadsTheOther) {
    using Keys = std::vector<std::string>;
    constexpr std::string_view kSharedMinimal = R"({"id":"kc-2","itemClass":"genp","service":"s","account":"a"})";
    struct Case {
        std::string_view name;
        std::string_view input;
        KeychainForm from;
        KeychainForm to;
        Keys written;
    };
    const Case kCases[] = {
        {"probe entry through the probe form", kProbeFormEntry, KeychainForm::Probe, KeychainForm::Probe,
         {"id", "itemClass", "service", "account", "accessGroup", "createdAt", "modifiedAt", "label"}},
        {"probe entry read by the shared form loses its dates", kProbeFormEntry, KeychainForm::Shared,
         KeychainForm::Shared, {"id", "itemClass", "service", "account", "accessGroup", "label"}},
        {"probe entry written in the shared form", kProbeFormEntry, KeychainForm::Probe, KeychainForm::Shared,
         {"id", "itemClass", "service", "account", "accessGroup", "label"}},
        {"shared entry read by the probe form has no dates", kSharedMinimal, KeychainForm::Probe, KeychainForm::Probe,
         {"id", "itemClass", "service", "account"}},
        {"shared entry without group and label", kSharedMinimal, KeychainForm::Shared, KeychainForm::Shared,
         {"id", "itemClass", "service", "account"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name));
        // Vectors compare element by element, so this checks the order of the keys as well as
        // their presence.
        EXPECT_EQ(keysOf(convert(c.input, c.from, c.to)), c.written);
    }
}

TEST(KeychainEntryRecord, ProbeFormKeepsTheDates) {
    auto written = convert(kProbeFormEntry, KeychainForm::Probe, KeychainForm::Probe);
    // Compares parsed values, so the line breaks in the literal do not matter, while the half
    // second in modifiedAt must survive.
    EXPECT_EQ(written, parseOrFail(kProbeFormEntry));
}

TEST(KeychainEntryRecord, DecodesAndRejectsMembers) {
    // accessGroup and label may be missing or null, but service and account are required. An
    // optional member that is present must still have the right type, hence the failure for a
    // numeric label.
    const Variant kCases[] = {
        {"label null", set("/label", "null"), ""},
        {"no access group", drop("/accessGroup"), ""},
        {"no account", drop("/account"), "account"},
        {"service null", set("/service", "null"), "service"},
        {"label as number", set("/label", "1"), "label"},
        // The shared form does not know the dates, so it does not look at them.
        {"date as text is not read", set("/createdAt", R"("today")"), ""},
    };
    checkVariants<TransferableKeychainEntry>(
        R"({"id":"kc-3","itemClass":"inet","service":"s","account":"a","accessGroup":"g","label":"l"})", kCases);
}

TEST(KeychainEntryRecord, ProbeFormRejectsABadDate) {
    auto json = parseOrFail(kProbeFormEntry);
    json["modifiedAt"] = "yesterday";
    // A try block rather than EXPECT_THROW, because the test also needs the key carried by the
    // error.
    try {
        (void)TransferableKeychainEntry::fromJson(json::ObjectReader(json), KeychainForm::Probe);
        // Reached only when decoding did not throw; without it a bad date that was accepted would
        // pass unnoticed.
        ADD_FAILURE() << "decoded";
    } catch (const json::DecodeError& error) {
        EXPECT_EQ(error.key(), "modifiedAt");
    }
}

}  // namespace
}  // namespace tessik::companion
