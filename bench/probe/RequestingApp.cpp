// A stand-in app for the in-app request benchmark: a simkit app with one window that makes
// GET requests as an app does, on its main thread through one session made from the default
// configuration (so a preloaded probe puts its interceptor first), each answer handed back
// to the main thread. Run with or without the probe preloaded; the benchmark drives it.
//
// Arguments: the URL to GET. Once its session is made (a second after launch: the probe
// installs its interceptor half a second after it loads) it writes "ready". Each line N
// on standard input runs N requests one after another and answers one line: each request's
// time from the task's start to its answer on the main thread in microseconds, then
// "cpu=<process processor microseconds>" and "switches=<voluntary context switches>" over
// the batch. It ends with its input.

#include "ProcessUsage.h"

#include "simkit/Application.h"
#include "simkit/Label.h"
#include "simkit/RunLoop.h"
#include "simkit/Scene.h"
#include "simkit/ViewController.h"
#include "simkit/Window.h"
#include "simkit/net/Session.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace simkit;
using namespace simkit::net;
using Clock = std::chrono::steady_clock;

class RequestingApp final : public ApplicationDelegate {
public:
    explicit RequestingApp(Url url) : url_(std::move(url)) {}

    void didFinishLaunching(Application&, const std::shared_ptr<WindowScene>& scene) override {
        window_ = Window::create(scene);
        auto controller = ViewController::create();
        controller->view()->addSubview(Label::create("Requests", {20, 100, 300, 40}));
        window_->setRootViewController(controller);
        window_->makeKeyAndVisible();
        RunLoop::main().addTimer(std::chrono::seconds(1), TimerRepeat::Once, [this] {
            session_ = Session::create(*SessionConfiguration::defaultConfiguration());
            std::cout << "ready" << std::endl;
            std::thread([] {
                std::string line;
                while (std::getline(std::cin, line)) {
                    int count = std::stoi(line);
                    RunLoop::main().post([count] { current->startBatch(count); });
                }
                RunLoop::main().post([] { Application::shared().stop(); });
            }).detach();
        });
    }

    static RequestingApp* current;

private:
    void startBatch(int count) {
        left_ = count;
        times_.clear();
        usage_ = ProcessUsage::now();
        next();
    }

    // On the main thread: the next request, or the batch's line.
    void next() {
        if (left_-- == 0) {
            auto used = ProcessUsage::now();
            std::ostringstream line;
            for (double time : times_) line << time << ' ';
            line << "cpu=" << (used.cpuSeconds - usage_.cpuSeconds) * 1e6 << " switches=" << used.wakeups - usage_.wakeups;
            std::cout << line.str() << std::endl;
            return;
        }
        auto started = Clock::now();
        session_->dataTask(UrlRequest(url_), [this, started](const TaskResult& result) {
            bool ok = !result.error && !result.data.empty();
            RunLoop::main().post([this, started, ok] {
                if (!ok) std::cerr << "requesting-app: a request failed\n";
                times_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
                next();
            });
        })->resume();
    }

    Url url_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<Session> session_;
    int left_ = 0;
    std::vector<double> times_;
    ProcessUsage usage_;
};

RequestingApp* RequestingApp::current = nullptr;

}  // namespace

int main(int argc, char** argv) {
    auto url = argc > 1 ? Url::parse(argv[1]) : std::nullopt;
    if (!url) {
        std::cerr << "usage: probe_requesting_app URL\n";
        return 2;
    }
    RequestingApp app(*url);
    RequestingApp::current = &app;
    return Application::shared().run(app);
}
