#pragma once

// TessikClient: the MCP server's one client of the probe inside the app under test.
//
// It finds the probe through the discovery registry (or takes a direct address), holds
// one companion connection to it, keeps a copy of the app's state as the probe reports
// it, and sends the on-demand requests whose replies it turns into the tools' texts.
//
// NOTE: once browsing, the client keeps a link by itself: whenever it has none (none found
// yet, a connection that failed, a link the app dropped, an app that was relaunched) it
// connects to the newest probe advertised, skipping for a moment one that just failed.
// Every instance thus follows the app across relaunches, the HTTP-serving one included,
// which no tool call ever asks to wait. Only forceDisconnect() stops browsing.
//
// NOTE: every link begins with the greeting of companion/Greeting.h: the client and the
// probe prove to each other that they hold the secret of the probe's discovery record, which
// never crosses the link; the probe serves no one else, and the client takes nothing from a
// listener that is not the probe. A direct address (a device behind a USB tunnel) uses the
// secret of the tested app's record, found by its bundle identifier: the tunnel's port is
// not the one the probe advertised. Nothing is sent to a tunnel's port that another account
// holds.
//
// NOTE: the probe serves a bounded number of clients. One that turns this client away
// ("event.busy") is passed over for `busyRetryDelay`; the clients it serves keep their
// places, so instances past the bound never churn the others' links.
//
// NOTE: a wait watches this client's own link and the registry, nothing shared: it ends once
// the link is synchronised, at once when the probe turned us away or the registry cannot be
// listed, or once nothing advertised can give one (no probe, or each one just failed) past a
// short grace for a starting app. The readiness marker the probe writes is never read nor
// deleted here: it is the user's one file, and deleting it cost every other instance.
//
// Threads: every socket callback, the frame reader and every cache update run on the
// client's own thread, in frame order. The waits and requests block their caller's
// thread. Every field is read and written under one lock; readers get copies.
//
// NOTE: requests of one kind run one after another, and each carries a fresh request id
// that the probe copies onto its reply. A reply with another id, or one that arrives
// while no request of its kind waits, is dropped, so a late reply never answers the
// next request.

#include "client/ReportedAppState.h"
#include "common/Discovery.h"
#include "common/JsonCoding.h"
#include "companion/CompanionMessage.h"
#include "companion/Greeting.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessik::companion {
class CompanionConnection;
struct Received;
}

namespace tessik::client {

struct FormattedReply;
using Milliseconds = std::chrono::milliseconds;

struct ClientOptions {
    // Where to look for the probe; null: the per-user directory registry.
    discovery::ServiceRegistry* registry = nullptr;
    Milliseconds browseInterval{200};
    // How long a probe whose connection failed or dropped is passed over.
    Milliseconds retryDelay{1000};
    // How long a probe that turned this client away (it serves as many as it may) is passed over.
    Milliseconds busyRetryDelay{5000};
    // How long a wait that finds no probe to connect to gives an app that is starting to
    // advertise one, before it ends.
    Milliseconds appStartGrace{2000};
    // How long a screen-HTML request that timed out waits for screen text instead.
    Milliseconds screenHTMLFallbackTimeout{3000};
    // Receives each diagnostic line, without its line feed; default: standard error.
    std::function<void(std::string_view)> log;
    // Also a "[tessik] Received: <kind>" line for every message from the probe (a line per
    // tool call and per heartbeat: too costly to write unasked).
    bool logEachMessage = false;
};

// A screenshot request's answer: the text, and the PNG as Base64 text when one arrived.
struct ScreenshotResult {
    std::string text;
    std::optional<std::string> imageBase64;

    bool operator==(const ScreenshotResult&) const = default;
};

inline constexpr std::string_view kNotConnectedText = "Tessik not connected";

// How a connect to a direct address ended.
struct DirectLink {
    // The link to that address is up and synchronised.
    bool synced = false;
    // Otherwise why, in words for an answer; empty when only the wait ran out.
    std::string problem;
};

// What a wait expects of the app.
enum class ProbeExpected : std::uint8_t {
    // An app that runs advertises its probe already: with nothing to connect to, the wait
    // ends once an app that is starting has had `appStartGrace` to advertise one.
    ifAdvertised,
    // The app has just been launched with the probe: its record may come later.
    launching,
};

class TessikClient {
public:
    explicit TessikClient(ClientOptions options = {});
    ~TessikClient();
    TessikClient(const TessikClient&) = delete;
    TessikClient& operator=(const TessikClient&) = delete;

    // ---- connection ----

    // Replaces any browse by a new one that keeps a link as the class comment says;
    // forgets which probes failed. A link already up or being made is kept. Returns at once.
    void startBrowsing();
    // Drops the current connection and connects to `host`:`port`. Returns at once.
    void connectTo(const std::string& host, std::uint16_t port);
    // Returns at once while a synchronised connection is up. Otherwise browses again (probes
    // that failed are tried again at once) and waits up to `timeout` for the probe's full
    // sync, ending sooner when nothing advertised can give one (see ProbeExpected); the browse
    // goes on afterwards. Callers test isConnected() and linkProblem() afterwards.
    void waitForConnection(Milliseconds timeout, ProbeExpected expected = ProbeExpected::ifAdvertised);
    // Connects straight to a loopback address (a device behind a USB tunnel) and waits up to
    // `timeout` for the full sync, or until the link ends. The greeting proves the secret of
    // the newest record of `bundleId` when given, else of the record advertised on `port`,
    // else of the only probe advertised. Nothing is tried without a secret, nor when another
    // account holds the port. No browse.
    DirectLink connectDirectTCP(const std::string& host, std::uint16_t port, Milliseconds timeout,
                                const std::optional<std::string>& bundleId = std::nullopt);
    // Drops the connection and the browse. The cached state stays until the next full sync
    // replaces it.
    void forceDisconnect();
    // Whether a probe of `bundleId` is advertised now.
    bool isAdvertised(const std::string& bundleId) const;
    // From now on links only to probes of `bundleId` (and to records that name no app);
    // none: to any. A launch names the app it launched.
    void testApp(std::optional<std::string> bundleId);
    // Why no link is up, for an answer that follows "Tessik not connected"; empty while one
    // is up. Names a probe that turned this client away, a registry that cannot be listed,
    // or a greeting that failed.
    std::string linkProblem() const;
    // Why the current browse could not list the registry (it ends there, and so does a wait);
    // none while it can.
    std::optional<std::string> discoveryFailure() const;
    // Why the last link's greeting failed (the probe closed it, or the listener is no probe),
    // while no link has been proven since, nor has one failed otherwise; none else.
    std::optional<std::string> greetingFailure() const;
    // The last attempt found the probe serving as many clients as it may.
    bool isTurnedAway() const;
    // What the link being made or up goes to, as "connecting to …" or "connected to …"; none
    // without one.
    std::optional<std::string> linkTarget() const;
    // Sends one command as a frame, `parameters` (an object) as its payload; an empty
    // object sends the empty payload. Does nothing without a connection the probe has proven.
    void sendRawCommand(std::string_view type, const json::Json& parameters);

    // From the moment the probe has proven itself until the link fails, closes or is dropped.
    bool isConnected() const;
    // The current connection has delivered its full sync (false again once it ends).
    bool hasSynced() const;

    // ---- cached app state ----

    // A consistent copy of everything cached.
    ReportedAppState state() const;
    std::string currentScreen() const;
    // Waits until `holds` is true of the cached state, testing it now and after every change
    // the app reports, for at most `timeout`; whether it came true. `holds` runs under the
    // cache's lock and must not call the client. A command's effect is confirmed this way.
    bool waitForState(const std::function<bool(const ReportedAppState&)>& holds, Milliseconds timeout);

    // Apply one envelope; called by the frame reader, open for tests.
    void handleMessage(const companion::CompanionMessage& message);
    // An envelope whose kind the protocol module does not list (the probe's own replies).
    void handleUnknownMessage(std::string_view rawType, const Bytes& payload,
                              const std::optional<Uuid>& requestId = std::nullopt);
    void handleFullSync(const Bytes& payload);

    // ---- requests: each answers text, "Tessik not connected" at once when not connected ----

    ScreenshotResult requestScreenshot(Milliseconds timeout);
    std::string requestFindElement(const std::string& text, bool exact, Milliseconds timeout);
    std::string requestScreenText(Milliseconds timeout);
    // Falls back to screen text when the probe does not answer in time.
    std::string requestScreenHTML(Milliseconds timeout);
    std::string requestPerfSnapshot(Milliseconds timeout);
    std::string requestAccessibilityAudit(Milliseconds timeout);
    std::string requestWebViewConsole(const std::optional<std::string>& level, std::int64_t limit,
                                      Milliseconds timeout);
    std::string requestTypeText(const std::string& text, Milliseconds timeout);

    // Asks the app to show an overlay naming the running tool; no reply, no wait. Does
    // nothing when not connected.
    void showOverlay(const std::string& category, const std::optional<std::string>& detail = std::nullopt,
                     std::optional<bool> passed = std::nullopt);

    // Sends a typed command without waiting; nothing when not connected.
    template <json::Record Command>
    void sendCommand(companion::CompanionMessageType type, const Command& payload) {
        sendEncodedCommand(type, json::encodeText(payload));
    }

private:
    enum class RequestKind : std::uint8_t {
        screenshot,
        findElement,
        screenText,
        screenHTML,
        perfSnapshot,
        accessibilityAudit,
        webViewConsole,
        input,
        snapshot,
        count,
    };
    struct RequestKindInfo;
    struct Exchange;

    // Per request kind. `serial` is held across a whole request; the rest under `mutex_`.
    struct RequestSlot {
        std::mutex serial;
        bool waiting = false;
        bool answered = false;
        std::optional<Uuid> expectedId;
        std::string text;
        std::optional<std::string> imageBase64;
    };

    class Loop;

    RequestSlot& slot(RequestKind kind) { return slots_[static_cast<std::size_t>(kind)]; }
    std::string request(const RequestKindInfo& info, const json::Json& parameters, Milliseconds timeout);
    Exchange exchange(RequestKind kind, std::string_view command, const json::Json& parameters, Milliseconds timeout);
    void deliverReply(RequestKind kind, const std::optional<Uuid>& requestId, FormattedReply reply);
    void sendEncodedCommand(companion::CompanionMessageType type, const Result<std::string>& payload);
    void send(std::string_view type, const json::Json& parameters, const std::optional<Uuid>& requestId);

    // Until the link is synchronised, `gaveUp` holds (under the lock), or `timeout` passes.
    void waitForSync(Milliseconds timeout, const std::function<bool()>& gaveUp);
    // Under the lock: the newest record not passed over now, and else when the next one will be.
    std::optional<discovery::ServiceRecord> usableRecord(std::optional<std::chrono::steady_clock::time_point>* nextTry) const;
    void onBrowseResult(std::uint64_t browseGeneration, std::vector<discovery::ServiceRecord> records);
    // On the loop: without a link, connects to the newest probe that has not just failed.
    void keepLink();
    // The probe of the current link serves as many clients as it may.
    void turnedAway(const Bytes& payload);
    void scheduleKeepLink(Milliseconds delay);
    void connect(const std::string& host, std::uint16_t port, std::optional<discovery::ServiceRecord> record);
    // The generation of the new link.
    std::uint64_t connectProving(const std::string& host, std::uint16_t port, std::string secret,
                                 std::optional<discovery::ServiceRecord> record);
    // The secret a direct link to `port` proves (see connectDirectTCP); else why there is none.
    Result<std::string> directSecret(std::uint16_t port, const std::optional<std::string>& bundleId) const;
    // Until the probe has proven itself, the link takes only the greeting; whether to read on.
    bool greet(std::uint64_t generation, const std::shared_ptr<companion::CompanionConnection>& connection,
               const companion::Received& received);
    enum class FailedIn : std::uint8_t { connecting, greeting };
    // The link of `generation` ends for `reason`, which a direct connect reports.
    void linkFailed(std::uint64_t generation, FailedIn stage, std::string reason);
    // The link of `generation` failed or dropped: its probe is passed over for a while.
    void linkEnded(std::uint64_t generation);
    void onConnected(std::uint64_t generation, std::shared_ptr<companion::CompanionConnection> connection);
    void readNext(std::uint64_t generation, const std::shared_ptr<companion::CompanionConnection>& connection);
    void handleUndecodable(const std::string& body, const std::string& error);
    // The whole checklist, as "event.qaStatusChanged" and the probe's "event.qaUpdate" carry it.
    void applyChecklist(std::string_view text);
    void closeOnLoop(std::shared_ptr<companion::CompanionConnection> connection);
    void log(std::string_view line) const;

    ClientOptions options_;
    std::unique_ptr<discovery::ServiceRegistry> ownRegistry_;
    discovery::ServiceRegistry* registry_ = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a full sync applied, a reply accepted
    std::shared_ptr<companion::CompanionConnection> connection_;
    std::uint64_t connectionGeneration_ = 0;  // bumped by every connect and drop
    std::unique_ptr<discovery::Browser> browser_;
    std::uint64_t browseGeneration_ = 0;
    bool browsing_ = false;  // from startBrowsing() until forceDisconnect()
    std::vector<discovery::ServiceRecord> records_;  // the browse's last report, oldest first
    bool browseReported_ = false;                    // the browse has reported at least once
    std::optional<std::string> browseFailure_;       // why the browse could not list the registry
    std::optional<std::string> testedApp_;
    // A connection is being made or is up (until it fails, closes or is dropped), to
    // `linkRecord_` when a browse found it.
    bool linkBusy_ = false;
    std::optional<discovery::ServiceRecord> linkRecord_;
    // The greeting of the current link, with the secret of the probe's discovery record.
    std::optional<companion::greeting::ClientGreeting> greeting_;
    bool helloSent_ = false;
    // Why the link of that generation ended, when it is known; whether in its greeting (kept
    // until a link is proven: the next attempt may be under way when a tool answers).
    std::uint64_t failedGeneration_ = 0;
    std::string linkFailure_;
    bool linkFailedInGreeting_ = false;
    // Probes passed over, each until its time.
    std::vector<std::pair<discovery::ServiceRecord, std::chrono::steady_clock::time_point>> failures_;
    // The current link's probe turned us away; its bound (the clients it serves) since.
    bool linkTurnedAway_ = false;
    std::optional<std::int64_t> turnedAwayBy_;
    bool keepLinkScheduled_ = false;
    bool isConnected_ = false;
    bool hasSynced_ = false;
    ReportedAppState state_;
    std::array<RequestSlot, static_cast<std::size_t>(RequestKind::count)> slots_;

    // Last: its thread stops before anything above goes away.
    std::unique_ptr<Loop> loop_;
};

}  // namespace tessik::client
