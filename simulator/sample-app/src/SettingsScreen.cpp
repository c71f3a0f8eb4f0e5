/*
 * Assembles the settings screen as a scroll view placed in a hosting controller. Its controls
 * either log, call back into the shared context, push the help page or crash the app on demand.
 * The layout is fixed, with y positions written out by hand, so moving a row means adjusting those
 * below it and the content height.
 */
#include "Crashes.h"
#include "Screens.h"

#include "simkit/Scene.h"

namespace sampleapp {

using namespace simkit;

namespace {

// Leaves 16 points on both sides. The caller picks y, and with a height of 44 a step of 52 leaves
// a gap of 8.
std::shared_ptr<Button> rowButton(const std::string& title, double y, double width)
{
    auto button = Button::create(title, {16, y, width - 32, 44});
    button->setBackgroundColor(Color {0.95, 0.95, 0.97, 1});
    button->layer()->cornerRadius = 8;
    return button;
}

}  // namespace

std::shared_ptr<ViewController> makeSettingsScreen(ShopContext& context)
{
    // No controller exists yet to take bounds from, so the main screen's size is used.
    Rect frame = Screen::main().bounds;
    double width = frame.width();
    auto root = ScrollView::create(frame);
    root->setBackgroundColor(Color::white());

    auto notificationsLabel = Label::create("Order updates", {16, 24, 200, 31});
    // 67 is the switch's width of 51 plus a right margin of 16.
    auto notifications = Switch::create({width - 67, 24, 51, 31});
    notifications->setAccessibilityLabel("Order updates");
    notifications->setAccessibilityIdentifier("settings.notifications");
    // The cast is unchecked and holds because this action is attached to a Switch. The new state
    // is only logged.
    notifications->addAction(events::kValueChanged, [](Control& control) {
        logLine("INFO", "Settings", std::string("order updates ") + (static_cast<Switch&>(control).isOn() ? "on" : "off"));
    });

    auto sizeLabel = Label::create("Text size", {16, 76, 120, 31});
    // Starts at 140 and ends 16 points before the right edge, hence 156.
    auto textSize = Slider::create({140, 76, width - 156, 31});
    textSize->setAccessibilityLabel("Text size");
    textSize->setAccessibilityIdentifier("settings.textSize");

    auto help = rowButton("Help", 140, width);
    help->setAccessibilityIdentifier("settings.help");
    auto signOut = rowButton("Sign Out", 196, width);
    signOut->setAccessibilityIdentifier("settings.signOut");
    // Holds the context by reference, so the context must outlive this screen. signOut is looked
    // up at the tap, not when the screen is built.
    signOut->addAction(events::kTouchUpInside, [&context](Control&) { context.signOut(); });

    auto debug = Label::create("Debug", {16, 270, 200, 24});
    debug->setAccessibilityTraits(traits::kHeader | traits::kStaticText);
    auto segfault = rowButton("Crash: Segmentation Fault", 300, width);
    segfault->addAction(events::kTouchUpInside, [](Control&) { crash(CrashKind::SegmentationFault); });
    auto abortButton = rowButton("Crash: Abort", 352, width);
    abortButton->addAction(events::kTouchUpInside, [](Control&) { crash(CrashKind::Abort); });
    auto exception = rowButton("Crash: Uncaught Exception", 404, width);
    exception->addAction(events::kTouchUpInside, [](Control&) { crash(CrashKind::UncaughtException); });

    for (auto& v : std::initializer_list<std::shared_ptr<View>> {notificationsLabel, notifications, sizeLabel, textSize, help,
             signOut, debug, segfault, abortButton, exception})
        root->addSubview(v);
    // The last button ends at 404 + 44 = 448, so 480 leaves 32 points below it. Raise this when
    // adding rows.
    root->setContentSize({width, 480});

    auto screen = HostingController::create("SampleApp.SettingsView", root);
    screen->setTitle("Settings");
    // The screen holds the root view and, through it, the help button. A strong pointer in the
    // button's action would close that loop and keep the screen alive for good.
    std::weak_ptr<HostingController> weak = screen;
    help->addAction(events::kTouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            if (auto* nav = self->navigationController())
                nav->pushViewController(makeHelpPageScreen(), true);
    });
    return screen;
}

}  // namespace sampleapp
