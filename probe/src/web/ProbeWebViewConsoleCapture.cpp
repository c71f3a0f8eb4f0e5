/*
 * Captures console calls of web views by exchanging the web view's initialiser for one that first
 * prepares the configuration. The injected script posts each call to the message handler, which
 * turns the body into an entry and appends it to a bounded buffer behind a mutex. The probe's
 * initialiser must be in the method table before the exchange; for the shared table that happens
 * while the probe is loaded, and install() comes later.
 */
#include "web/ProbeWebViewConsoleCapture.h"

#include "ProbeLog.h"

#include "simkit/HookPoints.h"
#include "simkit/web/WebView.h"

#include <chrono>
#include <deque>
#include <mutex>

namespace tessik::probe {

using simkit::web::WebView;
using simkit::web::WebViewConfiguration;

namespace {

// Posting errors are swallowed and the kept console function runs afterwards, so the page's own
// logging goes on without the handler. Arguments are joined with spaces: "total" and an object
// with a = 1 send total {"a":1}. An object that JSON.stringify refuses, such as a cyclic one,
// falls back to String().
constexpr char kConsoleScript[] = R"JS((function () {
    if (window.__tessikConsoleInstalled) return;
    window.__tessikConsoleInstalled = true;
    var kept = { log: console.log, error: console.error, warn: console.warn, debug: console.debug };
    function send(level, args) {
        var parts = [];
        for (var i = 0; i < args.length; i++) {
            var arg = args[i];
            try {
                parts.push(typeof arg === "object" ? JSON.stringify(arg) : String(arg));
            } catch (e) {
                parts.push(String(arg));
            }
        }
        try {
            window.webkit.messageHandlers.tessikConsole.postMessage({
                level: level,
                message: parts.join(" "),
                url: window.location.href,
                timestamp: Date.now() / 1000.0
            });
        } catch (e) {}
    }
    ["log", "error", "warn", "debug"].forEach(function (level) {
        console[level] = function () {
            send(level, arguments);
            kept[level].apply(console, arguments);
        };
    });
})();
)JS";

// `entries` is read and changed under `lock` alone.
struct Buffer {
    std::mutex lock;
    std::deque<ProbeWebViewConsoleCapture::ConsoleEntry> entries;
};

Buffer& buffer() {
    // Never destroyed, so a message arriving while the process exits still finds a live buffer.
    static auto* shared = new Buffer;
    return *shared;
}

// Wall clock time, in the same unit as the script's Date.now() / 1000.
double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// In the shared table from the moment the probe is loaded, before install() looks for it.
const bool kProbeInitializerAdded = (ProbeWebViewConsoleCapture::addProbeInitializer(simkit::MethodTable::shared()), true);

}  // namespace

std::string_view ProbeWebViewConsoleCapture::consoleScript() { return kConsoleScript; }

void ProbeWebViewConsoleCapture::addProbeInitializer(simkit::MethodTable& methods) {
    // The lambda holds `methods` by reference, so the table must outlive the implementation added
    // here.
    methods.add<WebView::Initializer>(
        simkit::hooks::kWebViewClass, kProbeInitializer,
        [&methods](simkit::Rect frame, std::shared_ptr<WebViewConfiguration> configuration) {
            // Runs before the platform's initialiser, which thus receives a configuration that
            // already carries script and handler. A null configuration is passed on unprepared.
            if (configuration) prepare(*configuration);
            // After the exchange this name reaches the platform's own initialiser.
            return methods.call<WebView::Initializer>(simkit::hooks::kWebViewClass, kProbeInitializer, frame,
                                                      std::move(configuration));
        });
}

void ProbeWebViewConsoleCapture::install() {
    // Start-up runs on the main thread; a failed attempt is not retried.
    static bool installed = false;
    if (installed) return;
    // Set before the attempt. A second exchange would swap the two initialisers back and end the
    // capture.
    installed = true;
    (void)kProbeInitializerAdded;
    exchangeInitializers(simkit::MethodTable::shared());
}

bool ProbeWebViewConsoleCapture::exchangeInitializers(simkit::MethodTable& methods) {
    // Both lookups come before the exchange, so a failure leaves the table as it was.
    if (!methods.implementation<WebView::Initializer>(simkit::hooks::kWebViewClass, simkit::hooks::kWebViewInit)) {
        probelog("[TessikProbe] WebViewConsoleCapture: failed to find WKWebView.init(frame:configuration:)\n");
        return false;
    }
    if (!methods.implementation<WebView::Initializer>(simkit::hooks::kWebViewClass, kProbeInitializer)) {
        probelog("[TessikProbe] WebViewConsoleCapture: failed to find swizzled method\n");
        return false;
    }
    methods.exchange(simkit::hooks::kWebViewClass, simkit::hooks::kWebViewInit, kProbeInitializer);
    probelog("[TessikProbe] WebViewConsoleCapture installed\n");
    return true;
}

void ProbeWebViewConsoleCapture::prepare(WebViewConfiguration& configuration) {
    auto& controller = configuration.userContentController();
    if (!controller) return;
    // The platform takes one handler per name and controller: a controller already served
    // keeps its script and handler, so a shared configuration neither fails nor sends twice.
    if (controller->handler(kHandlerName) == ProbeConsoleHandler::shared()) return;
    // Script and handler are added together, which lets the check above take the handler alone as
    // proof of both.
    controller->addUserScript({std::string(kConsoleScript), simkit::web::UserScript::InjectionTime::AtDocumentStart, false});
    controller->addScriptMessageHandler(ProbeConsoleHandler::shared(), kHandlerName);
}

void ProbeWebViewConsoleCapture::addEntry(ConsoleEntry entry) {
    auto& shared = buffer();
    std::lock_guard guard(shared.lock);
    // Making room first keeps the size at 200 or below: entry 201 pushes out the first.
    if (shared.entries.size() >= kCapacity) shared.entries.pop_front();
    shared.entries.push_back(std::move(entry));
}

std::vector<ProbeWebViewConsoleCapture::ConsoleEntry> ProbeWebViewConsoleCapture::entries() {
    auto& shared = buffer();
    std::lock_guard guard(shared.lock);
    // Copied while the guard is held, so the caller can read the result without the lock.
    return {shared.entries.begin(), shared.entries.end()};
}

void ProbeWebViewConsoleCapture::removeAllEntries() {
    auto& shared = buffer();
    std::lock_guard guard(shared.lock);
    shared.entries.clear();
}

const std::shared_ptr<ProbeConsoleHandler>& ProbeConsoleHandler::shared() {
    // One instance for the whole process: prepare() recognises a served controller by comparing
    // this pointer.
    static auto* handler = new std::shared_ptr<ProbeConsoleHandler>(std::make_shared<ProbeConsoleHandler>());
    return *handler;
}

void ProbeConsoleHandler::didReceive(simkit::web::UserContentController&, const simkit::web::ScriptMessage& message) {
    // A body that makes no entry is dropped silently. The arrival time passed here counts when the
    // body has no numeric timestamp. Parsing is finished before addEntry() takes the lock.
    if (auto entry = consoleEntryFrom(message.body, secondsSince1970())) ProbeWebViewConsoleCapture::addEntry(std::move(*entry));
}

}  // namespace tessik::probe
