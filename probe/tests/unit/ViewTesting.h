#pragma once

// Small screens for the inspectors: an app with one key window, and views named as the
// test wants them.

#include "simkit/Application.h"
#include "simkit/Scene.h"
#include "simkit/View.h"
#include "simkit/ViewController.h"
#include "simkit/Window.h"

#include <memory>
#include <optional>
#include <string>

namespace tessik::probe::testing {

// A controller whose class the test names, as an app's own classes are named.
class NamedController : public simkit::ViewController {
public:
    explicit NamedController(std::string name, std::optional<std::string> title = std::nullopt) : name_(std::move(name)) {
        setTitle(std::move(title));
    }
    std::string className() const override { return name_; }

private:
    std::string name_;
};

// A view whose class the test names.
class NamedView : public simkit::View {
public:
    NamedView(std::string name, simkit::Rect frame) : View(frame), name_(std::move(name)) {}
    std::string className() const override { return name_; }

private:
    std::string name_;
};

// A window whose class the test names (the probe's own windows are skipped by the scanner).
class NamedWindow : public simkit::Window {
public:
    NamedWindow(std::string name, simkit::Rect frame) : Window(frame), name_(std::move(name)) {}
    std::string className() const override { return name_; }

private:
    std::string name_;
};

// An app with one window scene of a 390 by 844 point screen at scale 2.
struct TestApp {
    simkit::Application application;
    std::shared_ptr<simkit::WindowScene> scene =
        simkit::WindowScene::create(simkit::Screen{{0, 0, 390, 844}, 2, {}});

    TestApp() { application.connectScene(scene); }

    // A window filling the screen, attached to the scene; made key when asked.
    std::shared_ptr<simkit::Window> addWindow(bool key) {
        return attach(std::make_shared<simkit::Window>(scene->screen().bounds), key);
    }

    template <typename W>
    std::shared_ptr<W> attach(std::shared_ptr<W> window, bool key) {
        window->setWindowScene(scene);
        window->setHidden(false);
        if (key) window->makeKeyWindow();
        return window;
    }
};

}  // namespace tessik::probe::testing
