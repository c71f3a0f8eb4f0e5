/*
 * Checks the journal that DeviceInput writes, one JSON line for each action it performs. The
 * fixture places the journal in a temporary folder, the tests perform input, and the file is then
 * read back and compared line by line. Because lines follow the order of the actions, the indexes
 * below depend on that order.
 */
#include "input/DeviceInput.h"

#include "simkit/Application.h"
#include "simkit/Controls.h"
#include "simkit/Scene.h"
#include "simkit/TextInput.h"
#include "simkit/Window.h"

#include "common/JsonCoding.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace simkit {
namespace {

using tessik::json::Json;

// A file that cannot be opened gives an empty list and no error, so callers check the size before
// they index.
std::vector<Json> journalLines(const std::string& path)
{
    std::vector<Json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(Json::parse(line));
    return lines;
}

// The folder is declared first because the path is derived from it and the journal is given that
// path. Members are destroyed in reverse, so the folder outlasts the input object.
struct JournaledDevice {
    tessik::testing::TemporaryDirectory folder {"journal"};
    std::string path = (folder.path() / "input-journal.jsonl").string();
    Application application;
    std::shared_ptr<WindowScene> scene = WindowScene::create();
    std::shared_ptr<Window> window = Window::create(scene);
    DeviceInput input {application, std::make_shared<InputJournal>(path)};

    JournaledDevice()
    {
        scene->setActivationState(SceneActivationState::ForegroundActive);
        application.connectScene(scene);
        window->makeKeyAndVisible();
    }
};

TEST(InputJournalTest, EachPerformedActionIsOneLineWithScreenLabelAndPoint)
{
    JournaledDevice d;
    auto button = Button::create("Sign In", {10, 10, 100, 44});
    auto field = TextField::create("Email", {10, 100, 200, 44});
    d.window->addSubview(button);
    d.window->addSubview(field);
    // Set before any input, since the journal lines carry the reported screen name.
    reportScreenName("Login");

    ASSERT_TRUE(d.input.tapLabel("Sign In").ok());
    ASSERT_TRUE(d.input.tap({20, 120}).ok());
    ASSERT_TRUE(d.input.type("me@example.com").ok());
    ASSERT_TRUE(d.input.swipe({50, 300}, {50, 100}).ok());
    // The press is split into a first touch and a last one, with a real wait of the long-press
    // time between them. Both calls together produce one line, written as "longPress".
    ASSERT_TRUE(d.input.touch({20, 20}, true, false).ok());
    std::this_thread::sleep_for(std::chrono::duration<double>(DeviceInput::kLongPressSeconds));
    ASSERT_TRUE(d.input.touch({20, 20}, false, true).ok());
    EXPECT_FALSE(d.input.tapLabel("Missing").ok());

    auto lines = journalLines(d.path);
    ASSERT_EQ(lines.size(), 5u) << "a failed action is not journaled";
    EXPECT_EQ(lines[0]["action"], "tap");
    EXPECT_EQ(lines[0]["label"], "Sign In");
    EXPECT_EQ(lines[0]["screen"], "Login");
    // A tap by label is journaled at the point it aimed at, the button's centre: 10 + 100 / 2 = 60
    // and 10 + 44 / 2 = 32.
    EXPECT_EQ(lines[0]["x"], 60);
    EXPECT_EQ(lines[0]["y"], 32);
    EXPECT_TRUE(lines[0]["time"].is_number());
    EXPECT_EQ(lines[1].value("label", std::string()), field->accessibilityLabel().value_or(""))
        << "a tap at a point names the view it reached";
    EXPECT_EQ(lines[2]["action"], "type_text");
    EXPECT_EQ(lines[2]["label"], "me@example.com");
    // Typing has no position, so the keys are left out, not filled with zeros.
    EXPECT_FALSE(lines[2].contains("x"));
    EXPECT_EQ(lines[3]["action"], "swipe");
    EXPECT_EQ(lines[4]["action"], "longPress");

    struct stat info {};
    ASSERT_EQ(::stat(d.path.c_str(), &info), 0);
    // Only the owner may read or write the file, which matters because it holds typed text.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(InputJournalTest, LongTextIsCutAtACharacterBoundary)
{
    JournaledDevice d;
    auto field = TextField::create("Notes", {10, 100, 200, 44});
    d.window->addSubview(field);
    ASSERT_TRUE(d.input.tap({20, 120}).ok());
    // One single-byte letter followed by two-byte ones makes every whole-character prefix an odd
    // number of bytes. An even length after the cut would mean that a character was split.
    std::string text = "a";
    while (text.size() < kMaxJournalTextBytes + 10)
        text += "\u00e9";
    ASSERT_TRUE(d.input.type(text).ok());
    auto lines = journalLines(d.path);
    // The first line is the tap that gave the field focus, so the typed text is in the second.
    ASSERT_EQ(lines.size(), 2u);
    auto label = lines[1]["label"].get<std::string>();
    EXPECT_LE(label.size(), kMaxJournalTextBytes);
    EXPECT_EQ(label.size() % 2, 1u) << "no half character at the end";
}

}  // namespace
}  // namespace simkit
