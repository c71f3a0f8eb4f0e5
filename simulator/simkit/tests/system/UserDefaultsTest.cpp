/*
 * Checks that stored defaults survive a reload with their kinds intact, convert on typed reads,
 * and map bundle identifiers to file paths. The file tests give UserDefaults a path in a temporary
 * directory, write through one instance and read through another, so the file carries the values
 * between them. A file that cannot be understood is set aside, and the store starts empty.
 */
#include "simkit/system/UserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>

namespace simkit {
namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together give each test its own directory, even when tests run
        // in parallel processes.
        directory_ = std::filesystem::temp_directory_path() / ("simkit-defaults-" + std::to_string(::getpid()) + "-"
            + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left. The directories
        // are not created here, so the store has to make them when it writes.
        std::filesystem::remove_all(directory_);
        file_ = directory_ / "Library" / "Preferences" / "com.example.shop.json";
    }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    std::filesystem::path directory_;
    std::filesystem::path file_;
};

TEST_F(UserDefaultsTest, EveryKindComesBackAsItselfAfterAReload)
{
    const DefaultsValue::Dictionary nested {{"theme", "dark"}, {"size", 3}};
    // Holds pairs that are easily confused in JSON: true and 1, false and 0, 2.0 and an integer,
    // "42" and a number. 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour
    // through double would give 9007199254740992.
    const std::pair<const char*, DefaultsValue> kValues[] = {
        {"flag", true},
        {"one", 1},
        {"zero", 0},
        {"false", false},
        {"ratio", 2.0},
        {"big", std::int64_t {9007199254740993}},
        {"name", "Ada"},
        {"numberText", "42"},
        {"lastOpened", tessik::Date::fromReferenceSeconds(123456.5)},
        {"avatar", tessik::Bytes {0, 1, 2, 255}},
        {"recent", DefaultsValue::Array {"a", 2, true, DefaultsValue::Array {}}},
        {"settings", nested},
    };
    {
        // The inner scope destroys this instance before the reload.
        UserDefaults defaults(file_);
        for (const auto& [key, value] : kValues)
            defaults.set(key, value);
    }
    UserDefaults reloaded(file_);
    EXPECT_EQ(reloaded.dictionaryRepresentation().size(), std::size(kValues));
    for (const auto& [key, value] : kValues) {
        SCOPED_TRACE(key);
        auto read = reloaded.object(key);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->kind(), value.kind());
        EXPECT_EQ(*read, value);
    }
    // The loop compares with kinds chosen by the same constructors, so a wrong choice there would
    // pass. These lines name the expected kinds outright.
    EXPECT_EQ(reloaded.object("flag")->kind(), DefaultsValue::Kind::Boolean);
    EXPECT_EQ(reloaded.object("one")->kind(), DefaultsValue::Kind::Integer);
    EXPECT_EQ(reloaded.object("ratio")->kind(), DefaultsValue::Kind::Double);
}

TEST_F(UserDefaultsTest, TypedReadsConvertBetweenNumbersBooleansAndNumberTexts)
{
    UserDefaults defaults(file_);
    defaults.set("flag", true);
    defaults.set("count", 7);
    defaults.set("ratio", 2.75);
    defaults.set("text", "12");
    defaults.set("word", "hello");
    defaults.set("yes", "YES");
    defaults.set("blob", tessik::Bytes {1});

    struct Case {
        const char* key;
        std::int64_t integer;
        double real;
        bool boolean;
        std::optional<std::string> string;
    };
    // The integer read of 2.75 drops the fraction and gives 2. The text "12" is read as a number,
    // while "YES" is true as a boolean but 0 as a number. Bytes give no string, and a missing key
    // gives 0, false and no string.
    const Case kCases[] = {
        {"flag", 1, 1, true, "1"},
        {"count", 7, 7, true, "7"},
        {"ratio", 2, 2.75, true, "2.75"},
        {"text", 12, 12, true, "12"},
        {"word", 0, 0, false, "hello"},
        {"yes", 0, 0, true, "YES"},
        {"blob", 0, 0, false, std::nullopt},
        {"missing", 0, 0, false, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(defaults.integer(c.key), c.integer);
        EXPECT_EQ(defaults.doubleValue(c.key), c.real);
        EXPECT_EQ(defaults.boolean(c.key), c.boolean);
        EXPECT_EQ(defaults.string(c.key), c.string);
    }
    // Text is not turned into bytes, although the other readers do convert.
    EXPECT_FALSE(defaults.data("word"));
    EXPECT_EQ(defaults.data("blob"), tessik::Bytes {1});
}

TEST_F(UserDefaultsTest, RemovingAKeyIsKeptAcrossAReload)
{
    {
        UserDefaults defaults(file_);
        defaults.set("a", 1);
        defaults.set("b", 2);
        defaults.remove("a");
    }
    UserDefaults reloaded(file_);
    EXPECT_FALSE(reloaded.object("a"));
    EXPECT_EQ(reloaded.integer("b"), 2);
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsMovedAsideNotOverwritten)
{
    // The texts fail at different depths: broken JSON, an entry without the type and value
    // wrapper, a value that does not fit its type, and a type that is not accepted. One bad entry
    // is enough to set the whole file aside.
    const char* kContents[] = {
        "{not json",
        R"({"flag": true})",
        R"({"flag": {"type": "boolean", "value": 1}})",
        R"({"when": {"type": "timestamp", "value": 1}})",
    };
    for (const char* contents : kContents) {
        SCOPED_TRACE(contents);
        std::filesystem::create_directories(file_.parent_path());
        std::ofstream(file_) << contents;

        UserDefaults defaults(file_);
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        defaults.set("fresh", 1);

        auto aside = file_;
        // Appends to the file name without a separator, giving com.example.shop.json.corrupt in
        // the same directory.
        aside += ".corrupt";
        std::ifstream kept(aside);
        std::string text((std::istreambuf_iterator<char>(kept)), {});
        EXPECT_EQ(text, contents);
        // The first instance is still alive here, so the new value has reached the file without
        // waiting for its destructor.
        EXPECT_EQ(UserDefaults(file_).integer("fresh"), 1);
        // Lets the next round find only its own copy.
        std::filesystem::remove(aside);
    }
}

TEST(UserDefaultsPathTest, BundleIdentifiersStayInsideThePreferencesDirectory)
{
    const char* home = std::getenv("HOME");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    std::optional<std::string> saved = home ? std::optional<std::string>(home) : std::nullopt;
    ::setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(UserDefaults::standardPath("com.example.shop"), "/home/tester/Library/Preferences/com.example.shop.json");
    // Slashes become underscores and an underscore goes in front, so the dots remain but no longer
    // form path steps. An empty identifier gives just the underscore.
    EXPECT_EQ(UserDefaults::standardPath("../../etc/passwd"), "/home/tester/Library/Preferences/_.._.._etc_passwd.json");
    EXPECT_EQ(UserDefaults::standardPath(""), "/home/tester/Library/Preferences/_.json");
    // The environment belongs to the whole process. The checks above use EXPECT, so a failure
    // still reaches this restore.
    if (saved)
        ::setenv("HOME", saved->c_str(), 1);
    else
        ::unsetenv("HOME");
}

}  // namespace
}  // namespace simkit
