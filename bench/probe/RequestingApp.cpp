// A stand-in app for the in-app request benchmark: a simkit app with one window that makes
// GET requests as an app does, on its main thread through sessions made from the default
// configuration (so a preloaded probe puts its interceptor first), each answer handed back
// to the main thread. Run with or without the probe preloaded; the benchmark drives it.
//
// Arguments: the URL to GET. Once its session is made (a second after launch: the probe
// installs its interceptor half a second after it loads) it writes "ready". Each line N
// on standard input runs N requests one after another through that one session; a line
// "N P" runs them as the sample app makes its requests: each after an idle pause of P
// milliseconds on the main loop, through a session made for it and let go once it is done.
// Each batch is answered with one line: each request's time from its start (the making of
// its session, if any) to its answer on the main thread in microseconds, then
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
#include <optional>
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
                    std::istringstream words(line);
                    int count = 0;
                    words >> count;
                    std::optional<std::chrono::milliseconds> pause;
                    if (int milliseconds = 0; words >> milliseconds) pause = std::chrono::milliseconds(milliseconds);
                    RunLoop::main().post([count, pause] { current->startBatch(count, pause); });
                }
                RunLoop::main().post([] { Application::shared().stop(); });
            }).detach();
        });
    }

    static RequestingApp* current;

private:
    void startBatch(int count, std::optional<std::chrono::milliseconds> pause) {
        left_ = count;
        pause_ = pause;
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
        if (pause_)
            RunLoop::main().addTimer(*pause_, TimerRepeat::Once, [this] { request(); });
        else
            request();
    }

    void request() {
        auto started = Clock::now();
        auto session = pause_ ? Session::create(*SessionConfiguration::defaultConfiguration()) : session_;
        session->dataTask(UrlRequest(url_), [this, started](const TaskResult& result) {
            bool ok = !result.error && !result.data.empty();
            RunLoop::main().post([this, started, ok] {
                if (!ok) std::cerr << "requesting-app: a request failed\n";
                times_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
                next();
            });
        })->resume();
        if (pause_) session->finishTasksAndInvalidate();
    }

    Url url_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<Session> session_;
    int left_ = 0;
    // Set: the sample app's way (above).
    std::optional<std::chrono::milliseconds> pause_;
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
