// The probe's one wiring place: the shared server with its hooks and command handler.

#include "crash/CrashReport.h"
#include "crash/EndingSignals.h"
#include "crash/ProbeCrashHandler.h"
#include "log/ProbeLogCapture.h"
#include "network/ProbeNetworkInterceptor.h"
#include "network/ProbeRules.h"
#include "overlay/ProbeTouchOverlay.h"
#include "perf/ProbePerfMonitor.h"
#include "screen/ProbeScreenTracker.h"
#include "server/ProbeCommandHandler.h"
#include "server/ProbeServer.h"
#include "web/ProbeWebViewConsoleCapture.h"

#include "simkit/Application.h"

namespace tessik::probe {

namespace {

void keepCrashContextCurrent() { ProbeCrashHandler::followState(ProbeState::shared()); }

// One of the process's own stores, which are never destroyed, as the interceptor shares it.
template <typename Store>
std::shared_ptr<Store> processLifetime(Store& store) {
    return std::shared_ptr<Store>(std::shared_ptr<void>(), &store);
}

}  // namespace

ProbeServer& ProbeServer::shared() {
    static ProbeServer* server = [] {
        static discovery::DirectoryRegistry registry;
        auto& environment = AppEnvironment::shared();
        auto* created = new ProbeServer(simkit::RunLoop::main(), registry, ProbeSyncBuilder(ProbeState::shared(), environment,
                                                         [] { return ProbeScreenTracker::shared().currentScreenName(); },
                                                         [] { return rulesState(ProbeMockRules::shared(), ProbeInterceptRules::shared()); },
                                                         [] { return ProbeChecklist::shared().items(); }),
                                        environment.deviceName(),
                                        ServerOptions{.bundleId = environment.bundleIdentifier().value_or("")});
        // Set before any hook can record from another thread.
        ProbeState::shared().setContextObserver(keepCrashContextCurrent);
        // In the order the hooks depend on each other: network interception first, log
        // capture before the crash handler, whose installation line then passes through the pipe.
        created->setHooks({
            [] { ProbeNetworkInterceptor::install(); },
            [] { ProbeScreenTracker::shared().install(simkit::Application::shared()); },
            [] { ProbeLogCapture::shared().install(); },
            [] { ProbePerfMonitor::shared().install(simkit::RunLoop::main()); },
            [] { ProbeWebViewConsoleCapture::install(); },
            [] {
                keepCrashContextCurrent();
                ProbeCrashHandler::install(AppEnvironment::shared().bundleIdentifierOrUnknown());
                EndingSignals::install();
            },
        });
        created->setRecordFileObserver(EndingSignals::setRecordFile);
        static ProbeCommandHandler handler(ProbeState::shared(), ProbeChecklist::shared(), ProbePerfMonitor::shared(),
                                           ProbeScreenTracker::shared(),
                                           simkit::Application::shared(), ProbeTouchOverlay::shared(),
                                           [](const companion::CompanionMessage& message) { ProbeServer::shared().send(message); });
        created->setCommandHandler([](const companion::CompanionMessage& message) { handler.handle(message); });
        return created;
    }();
    return *server;
}

std::shared_ptr<const simkit::net::UrlProtocolClass> ProbeNetworkInterceptor::sharedClass() {
    static auto* protocolClass = new std::shared_ptr<const simkit::net::UrlProtocolClass>(makeClass(
        std::make_shared<const InterceptorContext>(InterceptorContext{
            processLifetime(ProbeMockRules::shared()), processLifetime(ProbeInterceptRules::shared()),
            processLifetime(ProbeState::shared()),
            // Made and sent on the server's I/O thread: neither the loading thread nor the
            // app's main loop spends anything on it.
            [](ProbeState::SharedRequest record) {
                return ProbeServer::shared().queueEvent([record = std::move(record)] {
                    return companion::CompanionMessage::make(companion::CompanionMessageType::eventHttpRequest, *record);
                });
            },
            [] { ProbeServer::shared().sendQueuedEvents(); },
            // A crash in the app's handling of the answer names this exchange, whose record
            // comes later.
            [](const simkit::net::UrlRequest& request, const ExchangeOutcome& outcome) {
                ProbeCrashHandler::updateLastRequest(lastRequestText(
                    request.effectiveMethod(), request.url() ? request.url()->absoluteString() : std::string(),
                    outcome.response ? std::optional<std::int64_t>(outcome.response->statusCode()) : std::nullopt));
            },
            // The record too, a moment later, when the app's own threads are done with its answer.
            [](std::function<void()> work) { ProbeServer::shared().runLater(std::move(work)); }})));
    return *protocolClass;
}

void ProbeServer::sendOnMain(companion::CompanionMessage message) {
    simkit::RunLoop::main().post([message = std::move(message)] { shared().send(message); });
}

}  // namespace tessik::probe
