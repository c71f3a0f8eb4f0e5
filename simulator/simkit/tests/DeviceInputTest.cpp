/*
 * Drives simulated device input against real view trees, both through direct calls and through the
 * JSON requests a client would send. Each test starts from a Device with one key window, adds
 * views, performs taps, swipes or typing, and checks the reply text as well as the effect on the
 * views. Points are in window coordinates, while view frames are relative to their parent, so most
 * expected positions are sums of the two.
 */
#include "input/DeviceInput.h"

#include "simkit/Application.h"
#include "simkit/Controls.h"
#include "simkit/GestureRecognizer.h"
#include "simkit/Renderer.h"
#include "simkit/Scene.h"
#include "simkit/ScrollView.h"
#include "simkit/TextInput.h"
#include "simkit/Window.h"

#include <gtest/gtest.h>

namespace simkit {
namespace {

// A window whose hit test finds nothing, so touches reach the windows below.
class PassthroughWindow : public Window {
public:
    using Window::Window;
    std::shared_ptr<View> hitTest(Point) override { return nullptr; }
};

// Records the text a simple key-input view receives, one call per insertion.
class KeyCatcher : public View, public KeyInput {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    bool hasText() const override { return !insertions.empty(); }
    void insertText(const std::string& text) override { insertions.push_back(text); }
    void deleteBackward() override {}
    std::vector<std::string> insertions;
};

// The smallest app that input can reach. DeviceInput is given only the application, so the scene
// is connected to it and made active in the constructor. Declaration order matters: the scene must
// exist before its window, and the application before the input object built from it.
struct Device {
    Application application;
    std::shared_ptr<WindowScene> scene = WindowScene::create();
    std::shared_ptr<Window> window = Window::create(scene);
    DeviceInput input {application};

    Device()
    {
        scene->setActivationState(SceneActivationState::ForegroundActive);
        application.connectScene(scene);
        window->makeKeyAndVisible();
    }
};

TEST(DeviceInputTest, ATapGoesToTheFirstViewUpTheTreeThatTakesIt)
{
    Device d;
    auto panel = View::create({0, 100, 390, 300});
    int panelTaps = 0, buttonTaps = 0;
    panel->addGestureRecognizer(TapGestureRecognizer::create([&](GestureRecognizer&) { ++panelTaps; }));
    // This recognizer has no handler and must not keep a short tap from the tap recognizer next to
    // it.
    panel->addGestureRecognizer(LongPressGestureRecognizer::create(nullptr));
    auto button = Button::create("Buy", {10, 10, 100, 44});
    button->addAction(events::kTouchUpInside, [&](Control&) { ++buttonTaps; });
    auto disabled = Button::create("Sold out", {10, 60, 100, 44});
    disabled->setEnabled(false);
    disabled->addAction(events::kTouchUpInside, [&](Control&) { ++buttonTaps; });
    auto caption = Label::create("caption", {10, 120, 200, 20});
    auto toggle = Switch::create({200, 10, 51, 31});
    auto field = TextField::create("Name", {10, 200, 200, 44});
    panel->addSubview(button);
    panel->addSubview(disabled);
    panel->addSubview(caption);
    panel->addSubview(toggle);
    panel->addSubview(field);
    d.window->addSubview(panel);

    // The panel starts at y 100, so the button covers y 110 to 154 in the window and this point
    // lies inside it. The reply names the view by its accessibility label, or by its class when it
    // has none, as the panel's does below.
    auto tapped = d.input.tap({20, 120});
    ASSERT_TRUE(tapped.ok());
    EXPECT_EQ(*tapped, "Tapped \"Buy\" at (20, 120)");
    EXPECT_EQ(buttonTaps, 1);

    // A disabled control takes the touch and does nothing.
    EXPECT_TRUE(d.input.tap({20, 170}).ok());
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(panelTaps, 0);

    // A label takes no touches: its container's recognizer fires.
    EXPECT_EQ(*d.input.tap({20, 225}), "Tapped UIView at (20, 225)");
    EXPECT_EQ(panelTaps, 1);

    // The switch spans x 200 to 251 and y 110 to 141 in the window. A tap there flips it without
    // any action attached.
    EXPECT_TRUE(d.input.tap({210, 120}).ok());
    EXPECT_TRUE(toggle->isOn());

    // The field begins at y 300 in the window, and tapping it gives it focus.
    EXPECT_TRUE(d.input.tap({20, 320}).ok());
    EXPECT_TRUE(field->isFirstResponder());

    // A tap on a point with no view under it is an error, not a success without effect.
    EXPECT_FALSE(d.input.tap({500, 10}).ok());
}

TEST(DeviceInputTest, TouchesPassThroughAPassthroughWindowAbove)
{
    Device d;
    // Built directly because Window::create would make a plain Window. The scene therefore has to
    // be attached by hand, and the level and visibility set so that the overlay is frontmost.
    auto overlay = std::make_shared<PassthroughWindow>(d.scene->screen().bounds);
    overlay->setWindowScene(d.scene);
    overlay->setWindowLevel(Window::kLevelAlert + 100);
    overlay->setHidden(false);
    int taps = 0;
    auto button = Button::create("Go", {0, 0, 100, 100});
    button->addAction(events::kTouchUpInside, [&](Control&) { ++taps; });
    d.window->addSubview(button);

    EXPECT_TRUE(d.input.tap({50, 50}).ok());
    EXPECT_EQ(taps, 1);
    // Showing a window on top does not make it key; the window below keeps that status.
    EXPECT_TRUE(d.window->isKeyWindow());
}

TEST(DeviceInputTest, TapByLabelOrIdentifierAimsAtTheElementsCentre)
{
    Device d;
    std::vector<std::string> tapped;
    for (auto [title, y] : {std::pair {"First", 100.0}, std::pair {"Second", 200.0}}) {
        auto button = Button::create(title, {20, y, 100, 44});
        button->setAccessibilityIdentifier(std::string("id.") + title);
        button->addAction(events::kTouchUpInside, [&tapped, t = std::string(title)](Control&) { tapped.push_back(t); });
        d.window->addSubview(button);
    }
    // The centre is the origin plus half the size: 20 + 100 / 2 = 70 and 200 + 44 / 2 = 222.
    EXPECT_EQ(*d.input.tapLabel("Second"), "Tapped \"Second\" at (70, 222)");
    EXPECT_TRUE(d.input.tapIdentifier("id.First").ok());
    EXPECT_EQ(tapped, (std::vector<std::string> {"Second", "First"}));
    EXPECT_EQ(d.input.tapLabel("Third").error().message, "No element found with label \"Third\"");
}

TEST(DeviceInputTest, ASwipeScrollsTheInnermostScrollViewByTheDrag)
{
    Device d;
    auto outer = ScrollView::create({0, 0, 390, 844});
    auto inner = ScrollView::create({0, 100, 390, 400});
    auto row = View::create({0, 0, 390, 44});
    inner->addSubview(row);
    outer->addSubview(inner);
    d.window->addSubview(outer);

    // Both points lie inside the inner view, which covers y 100 to 500. Dragging up from 450 to
    // 150 raises its offset by 300, even though no content size is set, and the opposite drag
    // brings it back to 0. The outer view also contains the points and must not move.
    EXPECT_TRUE(d.input.swipe({200, 450}, {200, 150}).ok());
    EXPECT_EQ(inner->contentOffset(), (Point {0, 300}));
    EXPECT_EQ(outer->contentOffset(), (Point {0, 0}));
    EXPECT_TRUE(d.input.swipe({200, 150}, {200, 450}).ok());
    EXPECT_EQ(inner->contentOffset(), (Point {0, 0}));
}

TEST(DeviceInputTest, TypingGoesToTheFocusedInputOneCharacterAtATime)
{
    Device d;
    auto catcher = std::make_shared<KeyCatcher>(Rect {0, 0, 100, 100});
    d.window->addSubview(catcher);
    // The view is in the window but not yet first responder, so typing has no target and fails.
    EXPECT_EQ(d.input.type("hi").error().message, "No text input has focus");

    ASSERT_TRUE(catcher->becomeFirstResponder());
    // An accented e (two code points) and a thumbs-up with a skin tone are one character each.
    auto typed = d.input.type("e\u0301\U0001F44D\U0001F3FDx");
    ASSERT_TRUE(typed.ok());
    EXPECT_EQ(*typed, "Typed 3 characters");
    // Five code points arrive as three insertions, since a mark or modifier must stay with the
    // character it changes.
    EXPECT_EQ(catcher->insertions, (std::vector<std::string> {"e\u0301", "\U0001F44D\U0001F3FD", "x"}));

    auto field = TextField::create("Email", {0, 200, 200, 44});
    int returns = 0;
    field->addAction(events::kEditingDidEndOnExit, [&](Control&) { ++returns; });
    d.window->addSubview(field);
    field->becomeFirstResponder();
    // The newline acts as the return key: it fires the exit action once and is not added to the
    // text. The field took focus from the catcher just before, so the text goes there.
    EXPECT_TRUE(d.input.type("a@b.c\n").ok());
    EXPECT_EQ(field->text(), "a@b.c");
    EXPECT_EQ(returns, 1);
}

TEST(DeviceInputTest, TheDescriptionListsOnlyWhatShowsOnScreen)
{
    Device d;
    auto list = TableView::create({0, 100, 390, 200});
    list->setRowHeight(50);
    list->setRows(10, [](long row) { return TableViewCell::create("Row " + std::to_string(row)); });
    list->setContentOffset({0, 75});  // rows 1 (half) to 5 (half) show
    auto hidden = Button::create("Hidden", {0, 400, 100, 44});
    hidden->setHidden(true);
    auto offScreen = Button::create("Far away", {0, 900, 100, 44});
    d.window->addSubview(list);
    d.window->addSubview(hidden);
    d.window->addSubview(offScreen);

    std::vector<std::string> labels;
    auto described = d.input.describe();
    // The first described element is the window. The cells are its direct children, with no entry
    // for the table between them, and the hidden and off-screen buttons do not appear.
    for (auto& element : described[0]["children"])
        labels.push_back(element["AXLabel"]);
    EXPECT_EQ(labels, (std::vector<std::string> {"Row 1", "Row 2", "Row 3", "Row 4", "Row 5"}));
    // Row 8 exists in the table, but it starts at 400 in the content while only 75 to 275 shows. A
    // lookup by label covers what is on screen and does not scroll to find more.
    EXPECT_FALSE(d.input.tapLabel("Row 8").ok());
}

TEST(DeviceInputTest, RequestsAreAnsweredAsJsonLines)
{
    Device d;
    d.window->addSubview(Button::create("OK", {0, 0, 100, 44}));
    struct Case {
        const char* name;
        std::string request;
        bool ok;
        std::string message;
    };
    // Each request gets a JSON reply with "ok" and "message", even when the request itself is not
    // JSON, so a client can parse every one of these replies the same way.
    const Case cases[] = {
        {"tap", R"({"command":"tap","x":10,"y":10})", true, "Tapped \"OK\" at (10, 10)"},
        {"not json", "tap 10 10", false, "Malformed input request"},
        {"missing point", R"({"command":"swipe","startX":1})", false, "Missing start and end points"},
        {"unknown", R"({"command":"shake"})", false, "Unknown input command: shake"},
        {"button", R"({"command":"button","name":"siri"})", true, "Pressed siri"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = tessik::json::Json::parse(d.input.handle(c.request));
        EXPECT_EQ(reply["ok"], c.ok);
        EXPECT_EQ(reply["message"], c.message);
    }

    auto described = tessik::json::Json::parse(d.input.handle(R"({"command":"describe"})"));
    auto& button = described["elements"][0]["children"][0];
    EXPECT_EQ(button["type"], "Button");
    EXPECT_EQ(button["AXLabel"], "OK");
    // The frame is sent as one formatted string, origin first and then size, not as separate
    // numbers.
    EXPECT_EQ(button["AXFrame"], "{{0, 0}, {100, 44}}");

    auto shot = tessik::json::Json::parse(d.input.handle(R"({"command":"screenshot"})"));
    auto png = tessik::base64Decode(shot["png"].get<std::string>());
    ASSERT_TRUE(png);
    auto bitmap = decodePng(*png);
    ASSERT_TRUE(bitmap.ok());
    // The image is measured in pixels and the screen in points. A screen 390 points wide at scale
    // 3, for example, would give 1170 pixels.
    EXPECT_EQ(bitmap->width, static_cast<int>(d.scene->screen().bounds.width() * d.scene->screen().scale));
}

}  // namespace
}  // namespace simkit
