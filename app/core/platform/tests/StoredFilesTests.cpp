// The files the core keeps for the user: settings, set-aside copies, secrets and whole-file
// writes, each the user's alone and none lost to a failed or killed write.

#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/DefaultsStore.h"
#include "core/platform/FileQuarantine.h"
#include "core/platform/ScratchFolder.h"
#include "core/platform/SecretStore.h"

#include "common/JsonCoding.h"
#include "testing/TemporaryDirectory.h"
#include "varnel/testing/StreamWrites.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <atomic>

namespace varnel {
namespace {

using tessik::testing::TemporaryDirectory;

TEST(FileDefaultsStoreTest, KeepsTypesAcrossInstances) {
    TemporaryDirectory folder("defaults");
    auto file = folder.path() / "varnel" / "defaults.json";
    {
        FileDefaultsStore store(file);
        store.set("text", std::string("a \"quoted\" line\n"));
        store.set("flag", true);
        store.set("number", std::int64_t{-9007199254740993});
        store.set("blob", tessik::bytesFromString(std::string("\0\xff", 2)));
        store.set("gone", std::string("x"));
        store.remove("gone");
    }
    FileDefaultsStore store(file);
    EXPECT_EQ(store.text("text"), "a \"quoted\" line\n");
    EXPECT_EQ(store.boolean("flag"), true);
    EXPECT_EQ(store.integer("number"), -9007199254740993);
    EXPECT_EQ(store.data("blob"), tessik::bytesFromString(std::string("\0\xff", 2)));
    EXPECT_FALSE(store.value("gone"));
    EXPECT_FALSE(store.text("flag")) << "a lookup of another type gives nothing";
    EXPECT_FALSE(store.boolOrFalse("absent"));
}

// The settings file is written by hand for speed; the JSON library's own text is the reference.
TEST(FileDefaultsStoreTest, TheFileIsWhatTheJsonLibraryWouldWrite) {
    auto byLibrary = [](const std::map<std::string, DefaultsValue>& values) {
        tessik::json::Json root = tessik::json::Json::object();
        for (const auto& [key, value] : values) {
            tessik::json::Json entry = tessik::json::Json::object();
            std::visit(
                [&entry](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, std::string>) entry["text"] = v;
                    if constexpr (std::is_same_v<T, bool>) entry["bool"] = v;
                    if constexpr (std::is_same_v<T, std::int64_t>) entry["int"] = v;
                    if constexpr (std::is_same_v<T, tessik::Bytes>) entry["data"] = tessik::base64Encode(v);
                },
                value);
            root[key] = std::move(entry);
        }
        return root.dump(2, ' ', false, tessik::json::Json::error_handler_t::replace) + "\n";
    };
    const std::vector<std::map<std::string, DefaultsValue>> cases = {
        {},
        {{"knowledgeBase", std::string("Login: \"qa\" \\ word947\n\tCard: 4111\r\b\f")}},
        {{"controls", std::string("\x01\x1f\x7f end", 7)}, {"flag", false}, {"turns", std::int64_t{-3}}},
        {{"k\u00e9y \"quoted\"", std::string("caf\u00e9 \u2028 \U0001F41E")}, {"blob", tessik::bytesFromString("\xff\x00")}},
        {{"broken", std::string("ok \xc3\x28 \xed\xa0\x80 \xf4\x90\x80\x80 end")}, {"on", true}},
    };
    for (const auto& values : cases) EXPECT_EQ(encodeDefaultsFile(values), byLibrary(values));
}

// Mended: the settings hold the knowledge base, which holds test credentials.
TEST(FileDefaultsStoreTest, TheSettingsFileIsTheUsersAlone) {
    TemporaryDirectory folder("defaults");
    auto file = folder.path() / "defaults.json";
    {
        std::ofstream old(file);
        old << "{}";
    }
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    FileDefaultsStore store(file);
    store.set("knowledgeBase", std::string("Login: qa@example.com / word947"));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all, std::filesystem::perms(0600));
}

// Mended: a settings save that failed was silent; it is told once until a save succeeds.
// Mended too: its line reached the console in pieces, which a line of another of Varnel's
// threads could cut; it is one write now. Mended as well for the secrets file, whose failed
// save was silent after the settings' was told: a key entered was gone at the next start.
TEST(FileDefaultsStoreTest, AFailedSaveIsToldOnce) {
    using Save = std::function<void(const std::string&)>;
    struct Case {
        const char* told;
        std::function<Save(const std::filesystem::path&)> open;
    };
    const Case cases[] = {
        {"[Varnel] \u26A0\uFE0F Failed to save settings to ",
         [](const std::filesystem::path& file) -> Save {
             auto store = std::make_shared<FileDefaultsStore>(file);
             return [store](const std::string& value) { store->set("knowledgeBase", value); };
         }},
        {"[Varnel] \u26A0\uFE0F Failed to save secrets to ",
         [](const std::filesystem::path& file) -> Save {
             auto store = std::make_shared<FileSecretStore>(file);
             return [store](const std::string& value) { (void)store->setSecret("anthropicAPIKey", value); };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        TemporaryDirectory folder("stores");
        auto sub = folder.path() / "sub";
        auto save = c.open(sub / "file.json");  // nothing there yet
        std::ofstream(sub) << "x";            // then a file where its folder goes
        varnel::testing::StreamWrites told;
        auto* console = std::cerr.rdbuf(told.rdbuf());
        save("sk-ant-1");
        save("sk-ant-2");
        std::filesystem::remove(sub);
        save("sk-ant-3");  // saved: a later failure is told again
        std::filesystem::remove_all(sub);
        std::ofstream(sub) << "x";
        save("sk-ant-4");
        std::cerr.rdbuf(console);
        ASSERT_EQ(told.writes().size(), 2u) << told.str();
        for (const auto& line : told.writes()) EXPECT_TRUE(line.starts_with(c.told)) << told.str();
        EXPECT_EQ(told.str().find("sk-ant"), std::string::npos) << "never the value itself";
        EXPECT_TRUE(told.wroteWholeLines()) << told.str();
    }
}

TEST(FileDefaultsStoreTest, AnUnreadableFileIsMovedAsideNotOverwritten) {
    TemporaryDirectory folder("defaults");
    auto file = folder.path() / "defaults.json";
    std::ofstream(file) << "{not json";
    FileDefaultsStore store(file);
    store.set("key", std::string("value"));
    int corrupted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.path().filename().string().starts_with("defaults.corrupted-")) {
            ++corrupted;
            std::ifstream in(entry.path());
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{not json");
        }
    }
    EXPECT_EQ(corrupted, 1);
    EXPECT_EQ(FileDefaultsStore(file).text("key"), "value");
}

// Mended: entries this version cannot read (a hand edit, a newer version's keys and types)
// used to vanish at the next write.
TEST(FileDefaultsStoreTest, EntriesItCannotReadSurviveAWrite) {
    struct Case {
        const char* name;
        std::string entry;
    };
    const Case cases[] = {
        {"a newer type", R"({"real":1.5})"},
        {"a bare value", R"("dark")"},
        {"two types", R"({"text":"a","bool":true})"},
        {"data that is not Base64", R"({"data":"***"})"},
        {"an integer past 64 bits", R"({"int":18446744073709551615})"},
        {"nested", R"({"list":[1,{"a":null}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder("defaults");
        auto file = folder.path() / "defaults.json";
        std::ofstream(file) << R"({"future": )" << c.entry << R"(, "maxTurns": {"int": 5}})";
        FileDefaultsStore store(file);
        EXPECT_FALSE(store.value("future"));
        EXPECT_EQ(store.integer("maxTurns"), 5);
        store.set("bundleIdentifier", std::string("com.a"));
        std::ifstream in(file);
        auto json = tessik::json::Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_EQ(json["future"], tessik::json::Json::parse(c.entry));
        EXPECT_EQ(json["bundleIdentifier"]["text"], "com.a");
        EXPECT_EQ(FileDefaultsStore(file).integer("maxTurns"), 5);

        store.set("future", std::string("now ours"));  // a key written again is the new value
        EXPECT_EQ(FileDefaultsStore(file).text("future"), "now ours");
    }
}

// Mended: two files set aside in the same second used to take one name.
TEST(FileQuarantineTest, NamesSetAsideInOneSecondNeverCollide) {
    TemporaryDirectory folder("quarantine");
    auto file = folder.path() / "history.json";
    std::set<std::filesystem::path> names;
    for (int i = 0; i < 3; ++i) {
        std::ofstream(file) << "moved " << i;
        auto moved = moveAside(file);
        ASSERT_TRUE(moved);
        EXPECT_FALSE(std::filesystem::exists(file));
        std::ofstream(file) << "copied " << i;
        auto copied = copyAside(file);
        ASSERT_TRUE(copied);
        EXPECT_TRUE(std::filesystem::exists(file));
        names.insert(*moved);
        names.insert(*copied);
    }
    EXPECT_EQ(names.size(), 6u);
    for (const auto& name : names) EXPECT_TRUE(name.filename().string().starts_with("history.corrupted-")) << name;
}

TEST(FileSecretStoreTest, OnlyTheOwnerCanReadTheFile) {
    TemporaryDirectory folder("secrets");
    auto file = folder.path() / "secrets.json";
    ASSERT_TRUE(FileSecretStore(file).setSecret("anthropicAPIKey", "sk-secret"));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(FileSecretStore(file).secret("anthropicAPIKey"), "sk-secret");
}

TEST(AtomicWriterTest, ReplacesTheWholeFileAndBoundsReads) {
    TemporaryDirectory folder("atomic");
    auto file = folder.path() / "sub" / "file.json";
    ASSERT_TRUE(writeFileAtomically(file, "first version, longer"));
    ASSERT_TRUE(writeFileAtomically(file, "second"));
    EXPECT_EQ(readWholeFile(file, 100).value(), "second");
    EXPECT_EQ(readWholeFile(file, 3).error().code, "too-large");
    EXPECT_EQ(readWholeFile(folder.path() / "none", 3).error().code, "missing");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1) << "no temporary left";
}

TEST(AtomicWriterTest, WhatAKilledWriteLeftIsRemovedAndNothingElse) {
    TemporaryDirectory folder("left");
    namespace fs = std::filesystem;
    auto touch = [&](const fs::path& path) { std::ofstream(path) << "x"; };
    // Exactly what mkstemp names beside a target; nothing else.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"test_history.json.tmp-Ab12Cd", true}, {"secrets.json.tmp-ZZZZZZ", true},
        {"result.json.tmp-abc12", false},       {"result.json.tmp-abc1234", false},
        {"notes.tmp-a.b-c1", false},             {"test_history.json", false},
        {".tmp-Ab12Cd", false},                  {"plan.tmp-Ab12Cd.json", false},
    };
    for (const auto& [name, _] : cases) touch(folder.path() / name);
    fs::create_directory(folder.path() / "inner.tmp-Ab12Cd");     // a folder
    touch(folder.path() / "inner.tmp-Ab12Cd" / "kept.tmp-Ab12Cd");  // below the folder
    TemporaryDirectory elsewhere("elsewhere");
    touch(elsewhere.path() / "theirs.json.tmp-Ab12Cd");
    fs::create_symlink(elsewhere.path() / "theirs.json.tmp-Ab12Cd", folder.path() / "link.json.tmp-Ab12Cd");

    EXPECT_EQ(removeLeftTemporaries(folder.path()), 2u);
    for (const auto& [name, removed] : cases) EXPECT_EQ(fs::exists(folder.path() / name), !removed) << name;
    EXPECT_TRUE(fs::exists(folder.path() / "inner.tmp-Ab12Cd" / "kept.tmp-Ab12Cd"));
    EXPECT_TRUE(fs::exists(elsewhere.path() / "theirs.json.tmp-Ab12Cd")) << "a link is never followed";
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.json.tmp-Ab12Cd"));
    EXPECT_EQ(removeLeftTemporaries(folder.path() / "none"), 0u);
}

// A start-up's clean-up runs while another program (a second varnel-headless, or Varnel beside
// one) may be saving: a temporary its writer still holds is not left over, and is kept.
TEST(AtomicWriterTest, ASaveUnderWayInAnotherProgramKeepsItsTemporaryThroughAStartUpCleanUp) {
    TemporaryDirectory folder("held");
    auto file = folder.path() / "test_history.json";
    std::atomic<bool> writing{true};
    std::thread cleaner([&] {
        while (writing) removeLeftTemporaries(folder.path());
    });
    int failures = 0;
    for (int save = 0; save < 2000; ++save) {
        if (!writeFileAtomically(file, "save " + std::to_string(save), 0600, WriteDurability::replaced)) ++failures;
    }
    writing = false;
    cleaner.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(readWholeFile(file, 100).value(), "save 1999");
}

// Safe form: plans, results, the history, the library and the MCP configuration were 0644
// in a 0755 ~/.varnel; on machines whose homes are traversable every account read them.
TEST(AtomicWriterTest, SafeFormFilesAndTheFoldersMadeForThemAreTheUsersAlone) {
    TemporaryDirectory folder("atomic");
    auto file = folder.path() / "made" / "inner" / "result.json";
    ASSERT_TRUE(writeFileAtomically(file, "{}"));
    auto mode = [](const std::filesystem::path& path) { return std::filesystem::status(path).permissions() & std::filesystem::perms::all; };
    EXPECT_EQ(mode(file), std::filesystem::perms(0600));
    EXPECT_EQ(mode(folder.path() / "made"), std::filesystem::perms(0700));
    EXPECT_EQ(mode(folder.path() / "made" / "inner"), std::filesystem::perms(0700));

    TemporaryDirectory home("home");
    std::filesystem::create_directory(home.path() / ".varnel");
    std::filesystem::permissions(home.path() / ".varnel", std::filesystem::perms(0755));
    const char* saved = std::getenv("HOME");
    std::string savedHome = saved ? saved : "";
    ::setenv("HOME", home.path().c_str(), 1);
    AppPaths::makeAppFolder(AppPaths::varnelDir());
    EXPECT_EQ(mode(home.path() / ".varnel"), std::filesystem::perms(0700));
    std::filesystem::remove(home.path() / ".varnel");
    AppPaths::makeAppFolder(AppPaths::varnelDir());
    EXPECT_EQ(mode(home.path() / ".varnel"), std::filesystem::perms(0700));
    if (saved) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

// Mended: a killed run left its scratch folders (the agent's 21 KB system prompt, an empty
// capture folder) for good. They carry their process's id, so a start removes those whose
// process has ended and never a live one's (two Varnels may run).
TEST(ScratchFolderTest, AStartRemovesOnlyWhatEndedProcessesLeft) {
    namespace fs = std::filesystem;
    TemporaryDirectory base("scratch");
    std::string made;
    {
        ScratchFolder folder(base.path() / "tmp", "prompt");
        ASSERT_TRUE(folder.ok());
        made = folder.path().filename().string();
        EXPECT_TRUE(made.starts_with("varnel-prompt-" + std::to_string(::getpid()) + "-")) << made;
        EXPECT_EQ(fs::status(folder.path()).permissions() & fs::perms::all, fs::perms::owner_all);
        std::ofstream(folder.path() / "system-prompt.txt") << "prompt";
    }
    EXPECT_FALSE(fs::exists(base.path() / "tmp" / made));

    pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    auto dead = std::to_string(ended);
    auto tmp = base.path() / "tmp";
    const std::string gone[] = {"varnel-prompt-" + dead + "-Ab12Cd", "varnel-android-cli-" + dead + "-zz99ZZ"};
    const std::string kept[] = {"varnel-capture-" + std::to_string(::getpid()) + "-Ab12Cd",  // alive
                                "varnel-prompt-1-Ab12Cd",                                  // init, alive
                                "varnel-prompt-Ab12Cd",                                    // no process named
                                "varnel-Prompt-" + dead + "-Ab12Cd", "tessik-" + dead + "-Ab12Cd",
                                "varnel-prompt-" + dead + "-Ab12C"};
    for (const auto& name : gone) fs::create_directories(tmp / name / "inner");
    for (const auto& name : kept) fs::create_directories(tmp / name);
    std::ofstream(tmp / ("varnel-file-" + dead + "-Ab12Cd")) << "a file, not a folder";
    fs::create_directory_symlink(base.path(), tmp / ("varnel-link-" + dead + "-Ab12Cd"));

    EXPECT_EQ(removeLeftScratchFolders(tmp), 2u);
    for (const auto& name : gone) EXPECT_FALSE(fs::exists(tmp / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(tmp / name)) << name;
    EXPECT_TRUE(fs::exists(tmp / ("varnel-file-" + dead + "-Ab12Cd")));
    EXPECT_TRUE(fs::is_symlink(tmp / ("varnel-link-" + dead + "-Ab12Cd")));
    EXPECT_EQ(removeLeftScratchFolders(base.path() / "none"), 0u);
}

// Mended: ~/.varnel/run and ~/.varnel/bin were made 0755 by the stores and varnel-headless
// (the window narrowed only ~/.varnel); one helper makes every folder of the application's
// the user's alone, and narrows one an earlier version left open, but never a link's target
// nor a folder outside the application's.
TEST(AppPathsTest, TheApplicationsFoldersAreTheUsersAlone) {
    namespace fs = std::filesystem;
    TemporaryDirectory home("home");
    TemporaryDirectory elsewhere("elsewhere");
    auto mode = [](const fs::path& path) { return fs::symlink_status(path).permissions() & fs::perms::all; };
    const char* savedHome = std::getenv("HOME");
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    std::string homeText = savedHome ? savedHome : "", configText = savedConfig ? savedConfig : "";
    ::setenv("HOME", home.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    auto varnel = AppPaths::varnelDir();
    fs::create_directories(varnel / "bin");
    fs::permissions(varnel, fs::perms(0755));
    fs::permissions(varnel / "bin", fs::perms(0755));
    fs::permissions(elsewhere.path(), fs::perms(0755));
    fs::create_directory_symlink(elsewhere.path(), varnel / "apps");

    EXPECT_TRUE(AppPaths::makeAppFolder(varnel / "run"));
    EXPECT_TRUE(AppPaths::makeAppFolder(varnel / "bin"));
    EXPECT_TRUE(AppPaths::makeAppFolder(varnel / "apps" / "com.shop"));
    EXPECT_TRUE(AppPaths::makeAppFolder(AppPaths::configDir()));
    EXPECT_TRUE(AppPaths::makeAppFolder(home.path() / "project" / ".varnel"));
    for (const auto& folder : {varnel, varnel / "run", varnel / "bin", home.path() / ".config",
                               AppPaths::configDir(), home.path() / "project" / ".varnel"})
        EXPECT_EQ(mode(folder), fs::perms(0700)) << folder;
    EXPECT_EQ(mode(elsewhere.path()), fs::perms(0755)) << "a link's target is not ours to change";
    EXPECT_EQ(mode(elsewhere.path() / "com.shop"), fs::perms(0700));
    fs::permissions(home.path() / "project", fs::perms(0755));
    AppPaths::makeAppFolder(home.path() / "project" / ".varnel");
    EXPECT_EQ(mode(home.path() / "project"), fs::perms(0755)) << "outside the application's folders";
    std::ofstream(varnel / "file") << "x";
    EXPECT_FALSE(AppPaths::makeAppFolder(varnel / "file" / "inner")) << "nothing made past a file";

    if (savedHome) ::setenv("HOME", homeText.c_str(), 1);
    else ::unsetenv("HOME");
    if (savedConfig) ::setenv("XDG_CONFIG_HOME", configText.c_str(), 1);
}

}  // namespace
}  // namespace varnel
