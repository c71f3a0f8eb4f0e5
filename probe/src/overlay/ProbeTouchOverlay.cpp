/*
 * Draws short animated effects in a separate window over the app and keeps a status orb there. An
 * effect first calls showOrb, then asks container() for the overlay window's root view, adds its
 * starting views and chains animate() steps, the last of which removes them. The closures own the
 * views they move, so nothing about a running effect is stored in the class and effects may
 * overlap. Lasting state is the window, the orb and the one pending fade timer. Without a window
 * scene container() is null and nothing is drawn.
 */
#include "overlay/ProbeTouchOverlay.h"

#include "overlay/PassthroughWindow.h"
#include "ProbeLog.h"
#include "views/WholePoints.h"

#include "simkit/Scene.h"
#include "simkit/ViewController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <numbers>

namespace tessik::probe {

using simkit::AnimationCurve;
using simkit::AnimationOptions;
using simkit::Color;
using simkit::Point;
using simkit::Rect;
using simkit::Transform;
using simkit::View;

namespace {

// Taken from lookOf so the pulse rings keep the colour of the orb that appears with them.
const Color kViolet = lookOf(ProbeToolCategory::reading).color;

// Negative delays count as zero; the fraction is cut to the clock's own tick by the cast.
simkit::Clock::Duration seconds(double value) {
    return std::chrono::duration_cast<simkit::Clock::Duration>(std::chrono::duration<double>(std::max(0.0, value)));
}

AnimationOptions spring(double duration, double damping) {
    return {.duration = duration, .curve = AnimationCurve::Spring, .springDamping = damping};
}

AnimationOptions timed(double duration, AnimationCurve curve = AnimationCurve::EaseInOut) {
    return {.duration = duration, .curve = curve};
}

// One animation step that starts `delay` seconds from now. A delayed animation shows the
// old values until it starts, so the change is made then; `then` runs when it ends.
void animate(double delay, AnimationOptions options, std::function<void()> changes, std::function<void()> then = {}) {
    // Options and closures are captured by value because a delayed step runs after this function
    // has returned.
    auto run = [options, changes = std::move(changes), then = std::move(then)] {
        // The completion's flag is ignored, so the next step runs whatever its value; the effects
        // rely on this to remove their views.
        View::animate(options, changes, [then](bool) {
            if (then) then();
        });
    };
    // Without a delay the changes are made before this function returns, so callers must set the
    // starting alpha and transform first.
    if (delay <= 0)
        run();
    else
        simkit::RunLoop::main().addTimer(seconds(delay), simkit::TimerRepeat::Once, run);
}

// Interaction is off for these decorative views. A corner radius of half the side gives a circle,
// as 22 does for the 44-point tap ring.
std::shared_ptr<View> makeView(Rect frame, std::optional<Color> background, double cornerRadius = 0) {
    auto view = View::create(frame);
    view->setBackgroundColor(background);
    view->layer()->cornerRadius = cornerRadius;
    view->setUserInteractionEnabled(false);
    return view;
}

// For example, a 44 by 44 frame centred on 100,200 has its origin at 78,178.
Rect centredOn(Point centre, double width, double height) {
    return {centre.x - width / 2, centre.y - height / 2, width, height};
}

// The orb's hidden pose, used both before it first appears and at the end of a fade, so it comes
// in from where it goes out.
Transform shrunkAndLowered() { return Transform::scale(0.8, 0.8).concat(Transform::translation(0, 10)); }

// Serves the log and the orb's text only; effects are placed at the point as it was given.
std::string whole(Point point) { return fmt::format("{},{}", wholePoints(point.x), wholePoints(point.y)); }

}  // namespace

// Allocated once and not deleted, so the destructor, which uses the main run loop, does not run at
// process exit.
ProbeTouchOverlay& ProbeTouchOverlay::shared() {
    static auto* overlay = new ProbeTouchOverlay(simkit::Application::shared());
    return *overlay;
}

// Only a reference is kept, so the application must outlive the overlay. The window is made on
// first use, not here.
ProbeTouchOverlay::ProbeTouchOverlay(const simkit::Application& application) : application_(application) {}

// The pending timer captures this overlay, so it has to be cancelled before the members go away.
ProbeTouchOverlay::~ProbeTouchOverlay() {
    if (hideTimer_) simkit::RunLoop::main().cancelTimer(*hideTimer_);
}

std::shared_ptr<simkit::Window> ProbeTouchOverlay::overlayWindow() {
    auto scenes = application_.connectedScenes();
    if (window_) {
        // A window is reused only while it still has a scene and the application still lists that
        // scene as connected; otherwise a replacement is built below.
        auto scene = window_->windowScene();
        if (scene && std::find(scenes.begin(), scenes.end(), scene) != scenes.end()) return window_;
    }
    std::shared_ptr<simkit::WindowScene> chosen;
    for (auto& scene : scenes)
        if (auto windowScene = std::dynamic_pointer_cast<simkit::WindowScene>(scene)) {
            // A foreground-active scene wins and ends the search. Failing that, the first window
            // scene is kept: with a background scene followed by an active one the second is
            // chosen, with two background scenes the first.
            if (windowScene->activationState() == simkit::SceneActivationState::ForegroundActive) {
                chosen = windowScene;
                break;
            }
            if (!chosen) chosen = windowScene;
        }
    // The stored window is left as it was, and the next call searches again.
    if (!chosen) {
        logLine("[TessikProbe] TouchOverlay: no window scene found");
        return nullptr;
    }
    auto window = std::make_shared<PassthroughWindow>(chosen->screen().bounds);
    window->setWindowScene(chosen);
    window->setWindowLevel(kWindowLevel);
    window->setBackgroundColor(Color::clear());
    auto controller = simkit::ViewController::create();
    controller->view()->setBackgroundColor(Color::clear());
    controller->view()->setUserInteractionEnabled(false);
    window->setRootViewController(controller);
    // Shown, never made key: typed text and the key-window role stay the app's.
    window->setHidden(false);
    // Stored only once fully set up; this also drops the overlay's hold on a window whose scene
    // has gone.
    window_ = std::move(window);
    logLine("[TessikProbe] TouchOverlay: overlay window created");
    return window_;
}

// Effects call this again after showOrb and normally get the same window back, since
// overlayWindow() reuses it while its scene stays connected.
std::shared_ptr<View> ProbeTouchOverlay::container() {
    auto window = overlayWindow();
    if (!window || !window->rootViewController()) return nullptr;
    return window->rootViewController()->view();
}

void ProbeTouchOverlay::showOrb(ProbeToolCategory category, std::optional<std::string> detail) {
    auto view = container();
    // Without a view no orb is created and no fade is scheduled.
    if (!view) return;
    // The orb follows the overlay to a new window when its scene went away, so it stays in sight.
    if (!orb_ || orb_->superview() != view.get()) {
        auto size = view->bounds().size;
        // Centred across the view, with its top 60 points plus the bottom safe area above the
        // lower edge: a height of 844 with an inset of 34 gives y = 750.
        Rect frame{(size.width - ProbeOrbView::kWidth) / 2, size.height - 60 - view->safeAreaInsets().bottom,
                   ProbeOrbView::kWidth, ProbeOrbView::kHeight};
        // Only a new orb starts in the hidden pose. One that moves to another window keeps its
        // current alpha and transform.
        if (!orb_) {
            orb_ = std::make_shared<ProbeOrbView>(frame);
            orb_->setAlpha(0);
            orb_->setTransform(shrunkAndLowered());
        }
        orb_->setFrame(frame);
        view->addSubview(orb_);
    }
    // Configured outside the animation, so an orb already in sight takes its new content without a
    // fresh entrance.
    orb_->configure(category, detail);
    animate(0, spring(0.2, 0.8), [orb = orb_] {
        orb->setAlpha(1);
        orb->setTransform(Transform::identity());
    });
    // Each call restarts the countdown: showOrb at 0 s and again at 2 s starts the fade at 5 s.
    fadeOrbAfter(kOrbShownSeconds, 0.4);
}

// Replaces any pending countdown with a shorter one measured from this call; a showOrb before it
// ends cancels it in turn.
void ProbeTouchOverlay::hideOrb() { fadeOrbAfter(kOrbHideDelaySeconds, 0.3); }

void ProbeTouchOverlay::fadeOrbAfter(double delay, double duration) {
    auto& loop = simkit::RunLoop::main();
    // At most one fade is pending, so an earlier call cannot hide an orb that a later one wants
    // kept.
    if (hideTimer_) loop.cancelTimer(*hideTimer_);
    hideTimer_ = loop.addTimer(seconds(delay), simkit::TimerRepeat::Once, [this, duration] {
        // The one-shot timer has fired, so its id is forgotten; otherwise the next call would try
        // to cancel a spent timer.
        hideTimer_.reset();
        // The fade is posted as a separate task that holds the orb itself and not this overlay, so
        // it stays valid if the overlay is destroyed first.
        simkit::RunLoop::main().post([orb = orb_, duration] {
            // The orb is null when hideOrb was called before any orb had been shown.
            if (!orb) return;
            animate(0, timed(duration), [orb] {
                orb->setAlpha(0);
                orb->setTransform(shrunkAndLowered());
            });
        });
    });
}

void ProbeTouchOverlay::showTap(Point at) {
    logLine("[TessikProbe] TouchOverlay: showTap at " + whole(at));
    showOrb(ProbeToolCategory::input, "tap " + whole(at));
    auto view = container();
    if (!view) return;
    auto ring = makeView(centredOn(at, 44, 44), Color::systemBlue().withAlpha(0.35), 22);
    ring->layer()->borderWidth = 2;
    ring->layer()->borderColor = Color::systemBlue().withAlpha(0.7);
    // The ring starts at 0.3 of its size, about 13 points, springs to 44 in 0.25 s, rests for 0.1
    // s, then grows to 66 while fading for 0.3 s: 0.65 s in all.
    ring->setTransform(Transform::scale(0.3, 0.3));
    view->addSubview(ring);
    // The dot is a child of the ring, so 22,22 is the ring's own centre and not a screen position.
    // It scales, fades and is removed with the ring.
    ring->addSubview(makeView(centredOn({22, 22}, 8, 8), Color::white(), 4));
    animate(0, spring(0.25, 0.6), [ring] { ring->setTransform(Transform::identity()); }, [ring] {
        animate(0.1, timed(0.3), [ring] {
            ring->setAlpha(0);
            ring->setTransform(Transform::scale(1.5, 1.5));
        }, [ring] { ring->removeFromSuperview(); });
    });
}

void ProbeTouchOverlay::showSwipe(Point from, Point to) {
    logLine("[TessikProbe] TouchOverlay: showSwipe " + whole(from) + " -> " + whole(to));
    showOrb(ProbeToolCategory::input, "swipe");
    auto view = container();
    if (!view) return;
    auto trail = simkit::ShapeLayer::create();
    // One straight segment, drawn in dashes of 6 points with gaps of 4.
    trail->path = {{from, to}};
    trail->strokeColor = Color::systemBlue().withAlpha(0.6);
    trail->lineWidth = 3;
    trail->lineCap = simkit::ShapeLayer::LineCap::Round;
    trail->fillColor = std::nullopt;
    trail->lineDashPattern = {6, 4};
    view->layer()->addSublayer(trail);

    // This dot stays where the swipe began; the larger one below starts at the same point and
    // travels to the end.
    auto startDot = makeView(centredOn(from, 10, 10), Color::systemBlue().withAlpha(0.8), 5);
    view->addSubview(startDot);
    auto movingDot = makeView(centredOn(from, 16, 16), Color::systemBlue().withAlpha(0.5), 8);
    movingDot->layer()->borderWidth = 2;
    movingDot->layer()->borderColor = Color::systemBlue();
    view->addSubview(movingDot);

    // atan2 copes with vertical swipes without a division by zero. A swipe of no length gives
    // angle 0, so its arrowhead points right.
    double theta = std::atan2(to.y - from.y, to.x - from.x);
    // Steps back 10 points from the tip along the given angle. For a swipe ending at 100,0 and
    // heading right, the angles of minus and plus 30 degrees give barbs at about 91.3,5 and
    // 91.3,-5.
    auto barb = [&](double angle) { return Point{to.x - 10 * std::cos(angle), to.y - 10 * std::sin(angle)}; };
    auto arrow = simkit::ShapeLayer::create();
    arrow->path = {{to, barb(theta - std::numbers::pi / 6)}, {to, barb(theta + std::numbers::pi / 6)}};
    arrow->strokeColor = Color::systemBlue().withAlpha(0.8);
    arrow->lineWidth = 2.5;
    arrow->lineCap = simkit::ShapeLayer::LineCap::Round;
    arrow->fillColor = std::nullopt;
    view->layer()->addSublayer(arrow);

    // Reveals the trail from its start to its end in the same 0.35 s the moving dot takes, so both
    // finish together.
    auto draw = simkit::LayerAnimation::withKeyPath("strokeEnd");
    draw.fromValue = 0;
    draw.toValue = 1;
    draw.duration = 0.35;
    trail->addAnimation(draw, "draw");

    animate(0, timed(0.35), [movingDot, to] { movingDot->setCenter(to); }, [startDot, movingDot, trail, arrow] {
        auto fade = simkit::LayerAnimation::withKeyPath("opacity");
        fade.fromValue = 1;
        fade.toValue = 0;
        // The trail and arrow are layers, not views, and need their own fade. It starts 0.15 s
        // from now to match the delay given to the dots' fade below.
        fade.beginTime = simkit::currentMediaTime() + 0.15;
        fade.duration = 0.3;
        // The faded value is held after the 0.3 s, and the animation stays attached until the
        // layers are removed.
        fade.fillMode = simkit::LayerAnimation::FillMode::Forwards;
        fade.isRemovedOnCompletion = false;
        trail->addAnimation(fade, "fade");
        arrow->addAnimation(fade, "fade");
        animate(0.15, timed(0.3), [startDot, movingDot, trail, arrow] {
            startDot->setAlpha(0);
            movingDot->setAlpha(0);
            // The layers' fade keeps its end value; the picture shows it from here on.
            trail->opacity = 0;
            arrow->opacity = 0;
        }, [startDot, movingDot, trail, arrow] {
            // The layers hang from the container's layer and not from either dot, so each of the
            // four pieces is removed by itself. The effect lasts 0.8 s.
            trail->removeFromSuperlayer();
            arrow->removeFromSuperlayer();
            startDot->removeFromSuperview();
            movingDot->removeFromSuperview();
        });
    });
}

void ProbeTouchOverlay::showTypeText(std::optional<Point> near) {
    showOrb(ProbeToolCategory::input, "typing");
    auto view = container();
    if (!view) return;
    auto badge = simkit::Label::create("  abc  ");
    badge->setFont(simkit::Font{11, simkit::Font::Weight::Semibold});
    badge->setTextColor(Color::white());
    badge->setBackgroundColor(Color::systemBlue().withAlpha(0.8));
    badge->layer()->cornerRadius = 10;
    badge->setClipsToBounds(true);
    badge->setTextAlignment(simkit::TextAlignment::Center);
    // Fitting gives the width, padding spaces included. The height is then fixed at 20 to suit the
    // corner radius of 10, and the centre is set last because the frame change keeps the origin.
    badge->sizeToFit();
    badge->setFrame({badge->frame().origin, {badge->frame().width(), 20}});
    auto bounds = view->bounds();
    // Sits 30 points above the given point, so 100,300 puts it at 100,270; without a point it is
    // centred 80 points above the bottom edge.
    badge->setCenter(near ? Point{near->x, near->y - 30} : Point{bounds.midX(), bounds.maxY() - 80});
    badge->setAlpha(0);
    badge->setTransform(Transform::scale(0.7, 0.7));
    view->addSubview(badge);
    animate(0, timed(0.15), [badge] {
        badge->setAlpha(1);
        badge->setTransform(Transform::identity());
    }, [badge] { animate(0.4, timed(0.25), [badge] { badge->setAlpha(0); }, [badge] { badge->removeFromSuperview(); }); });
}

void ProbeTouchOverlay::showScan() {
    logLine("[TessikProbe] TouchOverlay: showScan");
    showOrb(ProbeToolCategory::scanning, "screen");
    auto view = container();
    if (!view) return;
    auto size = view->bounds().size;
    auto line = makeView({0, 0, size.width, 2}, Color::systemCyan().withAlpha(0.8));
    line->layer()->shadowColor = Color::systemCyan();
    // With no offset the shadow spreads evenly round the line and reads as a glow.
    line->layer()->shadowOffset = {0, 0};
    line->layer()->shadowRadius = 8;
    line->layer()->shadowOpacity = 0.9;
    view->addSubview(line);
    auto left = makeView({0, 0, 3, size.height}, Color::systemCyan().withAlpha(0.15));
    auto right = makeView({size.width - 3, 0, 3, size.height}, Color::systemCyan().withAlpha(0.15));
    for (auto& edge : {left, right}) {
        edge->setAlpha(0);
        view->addSubview(edge);
    }
    // This fade-in needs no completion: the line's animation below also fades and removes the
    // edges.
    animate(0, timed(0.1), [left, right] {
        left->setAlpha(1);
        right->setAlpha(1);
    });
    animate(0, timed(0.6), [line, height = size.height] {
        auto frame = line->frame();
        // The line ends with its top at the view's height, just past the lower edge, after 0.6 s.
        // All three parts then fade together for 0.2 s.
        line->setFrame({frame.origin.x, height, frame.width(), frame.height()});
    }, [line, left, right] {
        animate(0, timed(0.2), [line, left, right] {
            for (auto& part : {line, left, right}) part->setAlpha(0);
        }, [line, left, right] {
            for (auto& part : {line, left, right}) part->removeFromSuperview();
        });
    });
}

void ProbeTouchOverlay::showCaptureFlash() {
    logLine("[TessikProbe] TouchOverlay: showCaptureFlash");
    showOrb(ProbeToolCategory::capture, "screenshot");
    auto view = container();
    if (!view) return;
    auto flash = makeView(view->bounds(), Color::white());
    // Starts invisible, rises to 0.7 in 0.08 s and fades in 0.25 s, so the app stays faintly
    // visible even at the peak.
    flash->setAlpha(0);
    view->addSubview(flash);
    animate(0, timed(0.08), [flash] { flash->setAlpha(0.7); }, [flash] {
        animate(0, timed(0.25), [flash] { flash->setAlpha(0); }, [flash] { flash->removeFromSuperview(); });
    });
}

void ProbeTouchOverlay::showDataPulse(const std::string& detail) {
    logLine("[TessikProbe] TouchOverlay: showDataPulse \u2014 " + detail);
    showOrb(ProbeToolCategory::reading, detail);
    auto view = container();
    if (!view) return;
    Point centre{view->bounds().width() - 30, 50};
    // The rings are all added now but stay at alpha 0 until their turn, at 0, 0.15 and 0.3 s. Each
    // takes 0.4 s to appear and 0.3 s to spread and fade, so the last is gone at 1.0 s.
    for (int k = 0; k < 3; ++k) {
        auto ring = makeView(centredOn(centre, 24, 24), Color::clear(), 12);
        ring->layer()->borderWidth = 1.5;
        ring->layer()->borderColor = kViolet.withAlpha(0.7);
        ring->setAlpha(0);
        ring->setTransform(Transform::scale(0.5, 0.5));
        view->addSubview(ring);
        animate(0.15 * k, timed(0.4, AnimationCurve::EaseOut), [ring] {
            ring->setAlpha(1);
            ring->setTransform(Transform::identity());
        }, [ring] {
            animate(0, timed(0.3), [ring] {
                ring->setAlpha(0);
                ring->setTransform(Transform::scale(2.0, 2.0));
            }, [ring] { ring->removeFromSuperview(); });
        });
    }
}

void ProbeTouchOverlay::showVerifyResult(bool passed, const std::string& detail) {
    const char* verdict = passed ? "PASS" : "FAIL";
    logLine(std::string("[TessikProbe] TouchOverlay: showVerify \u2014 ") + verdict + " " + detail);
    // The orb carries only the verdict; the detail goes to the log alone.
    showOrb(ProbeToolCategory::verifying, verdict);
    auto view = container();
    if (!view) return;
    auto bounds = view->bounds();
    auto badge = makeView(centredOn({bounds.midX(), bounds.midY() - 40}, 48, 48),
                          (passed ? Color::systemGreen() : Color::systemRed()).withAlpha(0.9), 24);
    // The label fills the badge's bounds and is its child, so the mark stays centred and scales
    // and fades with it.
    auto mark = simkit::Label::create(passed ? "\u2713" : "\u2717", badge->bounds());
    mark->setFont(simkit::Font{26, simkit::Font::Weight::Bold});
    mark->setTextColor(Color::white());
    mark->setTextAlignment(simkit::TextAlignment::Center);
    badge->addSubview(mark);
    badge->setAlpha(0);
    badge->setTransform(Transform::scale(0.3, 0.3));
    view->addSubview(badge);
    // A spring of 0.3 s, a hold of 0.6 s and a fade of 0.25 s add up to 1.15 s, the longest of the
    // effects.
    animate(0, spring(0.3, 0.5), [badge] {
        badge->setAlpha(1);
        badge->setTransform(Transform::identity());
    }, [badge] {
        animate(0.6, timed(0.25), [badge] {
            badge->setAlpha(0);
            badge->setTransform(Transform::scale(1.3, 1.3));
        }, [badge] { badge->removeFromSuperview(); });
    });
}

void ProbeTouchOverlay::showEnvironmentSwitch(const std::string& name) {
    logLine("[TessikProbe] TouchOverlay: showEnvSwitch \u2014 " + name);
    // The orb is the whole effect here; no other view is added.
    showOrb(ProbeToolCategory::env, name);
}

}  // namespace tessik::probe
