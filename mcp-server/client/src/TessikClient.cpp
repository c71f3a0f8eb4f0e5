/*
 * Keeps a link to an app's probe: it finds the probe through the registry, connects, proves both
 * sides through a greeting, and then reads messages one after another. Browse results are posted
 * to one loop thread, where keepLink picks a record and connects, and where a link that ends leads
 * back to keepLink. Callers on other threads wait on changed_ and read the flags, which mutex_
 * guards. Two generation counters, one for browsing and one for the link, let late callbacks
 * notice that they were replaced and do nothing.
 */
#include "client/TessikClient.h"

#include "ReplyFormatters.h"
#include "common/ErrorLine.h"
#include "common/Paths.h"
#include "common/PortHolder.h"
#include "companion/CompanionConnection.h"
#include "companion/models/ProbeCommands.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <thread>

namespace tessik::client {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace tessik::companion;
using Clock = std::chrono::steady_clock;

// The client's own thread: every socket callback and cache update runs here, in order.
class TessikClient::Loop {
public:
    // The thread starts last because members are built in declaration order: io_ and the work
    // guard must exist before run() begins, and without the guard run() would return at once for
    // lack of work.
    Loop() : work_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}
    ~Loop() { stop(); }

    void stop() {
        work_.reset();
        // Stopping makes run() return without working through the handlers still queued. The
        // joinable check lets stop() be called twice, as the client's destructor and ~Loop do. It
        // must not be called on the loop thread, which cannot join itself.
        io_.stop();
        if (thread_.joinable()) thread_.join();
    }
    asio::io_context& io() { return io_; }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;
};

namespace {

std::string flagText(bool flag) { return flag ? "true" : "false"; }

// Cuts off the fraction, so 1500 ms is logged as 1; for log lines only.
long long wholeSeconds(Milliseconds timeout) {
    return std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
}

// "5s", "0.1s".
std::string secondsText(Milliseconds duration) { return fmt::format("{:g}s", static_cast<double>(duration.count()) / 1000); }

}  // namespace

// ---------------------------------------------------------------- lifetime

TessikClient::TessikClient(ClientOptions options) : options_(std::move(options)) {
    if (!options_.log) options_.log = writeErrorLine;
    registry_ = options_.registry;
    // A registry given in the options is borrowed and must outlive the client; otherwise the
    // client makes and owns one on the default directory.
    if (registry_ == nullptr) {
        ownRegistry_ = std::make_unique<discovery::DirectoryRegistry>(
            discovery::DirectoryRegistry::defaultDirectory(),
            [this](std::string_view line) { log(fmt::format("[tessik] {}", line)); });
        registry_ = ownRegistry_.get();
    }
    // Created last, so that the thread starts with the log and the registry already in place.
    loop_ = std::make_unique<Loop>();
}

TessikClient::~TessikClient() {
    std::unique_ptr<discovery::Browser> browser;
    {
        std::lock_guard lock(mutex_);
        // The browser is taken out under the lock but destroyed after it, because its failure
        // callback locks mutex_ too. The raised generation makes a result that is still queued
        // count for nothing.
        browser = std::move(browser_);
        ++browseGeneration_;
    }
    browser.reset();
    std::shared_ptr<CompanionConnection> connection;
    {
        std::lock_guard lock(mutex_);
        ++connectionGeneration_;
        connection = std::exchange(connection_, nullptr);
    }
    loop_->stop();
    // With the loop stopped no handler runs any more; destroying its context then drops
    // the pending operations and with them the last references to the connection.
    if (connection) connection->close();
    connection.reset();
    loop_.reset();
}

void TessikClient::log(std::string_view line) const { options_.log(line); }

// ---------------------------------------------------------------- connection

void TessikClient::startBrowsing() {
    std::unique_ptr<discovery::Browser> previous;
    std::uint64_t generation = 0;
    {
        // Opens a new browse: the old one's results and failure no longer count, and clearing
        // failures_ lets every advertised record be tried at once, whatever its delay was.
        std::lock_guard lock(mutex_);
        previous = std::move(browser_);
        generation = ++browseGeneration_;
        browsing_ = true;
        browseReported_ = false;
        browseFailure_.reset();
        failures_.clear();
    }
    previous.reset();
    auto browser = std::make_unique<discovery::Browser>(
        *registry_, std::string(kBonjourType),
        [this, generation](const std::vector<discovery::ServiceRecord>& records) {
            // The browser's callback only copies the records over to the loop; choosing and
            // connecting happen there, in order with the socket callbacks.
            asio::post(loop_->io(), [this, generation, records] { onBrowseResult(generation, records); });
        },
        options_.browseInterval,
        // Not browsed again until the next wait, which this ends: nothing can be found.
        [this, generation](const Error& error) {
            log(fmt::format("[tessik] Browse failed: {}", error.message));
            {
                std::lock_guard lock(mutex_);
                // A failure of a replaced browse is logged but not stored, or it would end a wait
                // that belongs to the newer browse.
                if (generation == browseGeneration_) browseFailure_ = error.message;
            }
            changed_.notify_all();
        });
    {
        std::lock_guard lock(mutex_);
        // Another browse may have begun meanwhile, or a forced disconnect ended this one.
        if (generation == browseGeneration_) browser_ = std::move(browser);
    }
    // Destroys the browser outside the lock when it was not adopted above; after an adoption the
    // pointer is empty and this does nothing.
    browser.reset();
    log("[tessik] Searching for Tessik...");
}

void TessikClient::onBrowseResult(std::uint64_t browseGeneration, std::vector<discovery::ServiceRecord> records) {
    {
        std::lock_guard lock(mutex_);
        if (browseGeneration != browseGeneration_) return;
        records_ = std::move(records);
        browseReported_ = true;
    }
    // Must run after the lock is released, as keepLink locks mutex_ itself. Waiters are woken
    // last, so they already see a link being made if a record was usable.
    keepLink();
    changed_.notify_all();
}

// Call with mutex_ held. Returns the newest record that fits the tested app and is not waiting out
// a failure. If there is none, nextTry gets the earliest time one becomes usable: with the newest
// blocked for 2 s and an older one for 1 s, it is the time 1 s from now.
std::optional<discovery::ServiceRecord> TessikClient::usableRecord(std::optional<Clock::time_point>* nextTry) const {
    auto now = Clock::now();
    // The newest first: a relaunched app advertises after the one it replaced.
    for (auto record = records_.rbegin(); record != records_.rend(); ++record) {
        // A record without a bundle id passes the filter, since it cannot be told that it belongs
        // to another app.
        if (testedApp_ && !record->bundleId.empty() && record->bundleId != *testedApp_) continue;
        auto failed = std::find_if(failures_.begin(), failures_.end(), [&](const auto& f) { return f.first == *record; });
        auto usableAt = failed == failures_.end() ? now : failed->second;
        if (usableAt <= now) return *record;
        if (nextTry != nullptr && (!*nextTry || usableAt < **nextTry)) *nextTry = usableAt;
    }
    return std::nullopt;
}

void TessikClient::keepLink() {
    std::optional<discovery::ServiceRecord> chosen;
    std::optional<Clock::time_point> nextTry;
    {
        std::lock_guard lock(mutex_);
        // linkBusy_ stays set from the first connection step until the link ends, so a working
        // link is not replaced by a newer record. With browsing off nothing is linked
        // automatically.
        if (!browsing_ || linkBusy_) return;
        chosen = usableRecord(&nextTry);
    }
    if (chosen) return connect(chosen->host, chosen->port, chosen);
    // Rounded up to whole milliseconds: with 1.4 ms left the timer gets 2. Rounding down would
    // wake it while the record is still blocked.
    if (nextTry) scheduleKeepLink(std::chrono::ceil<Milliseconds>(*nextTry - Clock::now()));
}

void TessikClient::scheduleKeepLink(Milliseconds delay) {
    {
        std::lock_guard lock(mutex_);
        // At most one timer is pending. A further request is dropped, because keepLink works out
        // the next time anew when that timer fires.
        if (std::exchange(keepLinkScheduled_, true)) return;
    }
    // The handler holds the timer; without that reference it would be destroyed at the end of this
    // method, which cancels the wait.
    auto timer = std::make_shared<asio::steady_timer>(loop_->io(), delay);
    timer->async_wait([this, timer](const boost::system::error_code& error) {
        if (error) return;
        {
            std::lock_guard lock(mutex_);
            keepLinkScheduled_ = false;
        }
        keepLink();
    });
}

void TessikClient::connectTo(const std::string& host, std::uint16_t port) { connect(host, port, std::nullopt); }

void TessikClient::connect(const std::string& host, std::uint16_t port, std::optional<discovery::ServiceRecord> record) {
    // A direct address shows the secret of the probe advertised there, when there is one.
    std::string secret;
    // For a direct address the registry is searched by port alone. If several records share the
    // port the last one listed wins, and with none the secret stays empty.
    if (record)
        secret = record->secret;
    else
        for (const auto& advertised : registry_->browse(kBonjourType))
            if (advertised.port == port) secret = advertised.secret;
    connectProving(host, port, std::move(secret), std::move(record));
}

// Starts a new attempt and returns its number before anything is resolved, so the caller can later
// tell its own outcome from that of another attempt. All link state is reset under one lock, so no
// waiter sees the old link's flags beside the new number.
std::uint64_t TessikClient::connectProving(const std::string& host, std::uint16_t port, std::string secret,
                                           std::optional<discovery::ServiceRecord> record) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = ++connectionGeneration_;
        // Readers of the old link see the raised generation and end by themselves; its socket is
        // closed on the loop.
        closeOnLoop(std::exchange(connection_, nullptr));
        isConnected_ = false;
        hasSynced_ = false;
        linkBusy_ = true;
        linkTurnedAway_ = false;
        linkRecord_ = std::move(record);
        // The greeting is made afresh for each attempt, bound to this attempt's secret.
        greeting_.emplace(std::move(secret));
        helloSent_ = false;
    }
    auto resolver = std::make_shared<tcp::resolver>(loop_->io());
    resolver->async_resolve(
        host, std::to_string(port),
        [this, generation, resolver](const boost::system::error_code& error, tcp::resolver::results_type results) {
            if (error) {
                log(fmt::format("[tessik] Connection failed: {}", error.message()));
                return linkFailed(generation, FailedIn::connecting, "the address could not be resolved: " + error.message());
            }
            // The resolver and the socket are held by their handlers while the operation runs; the
            // connected socket then moves into the connection.
            auto socket = std::make_shared<tcp::socket>(loop_->io());
            asio::async_connect(*socket, results,
                                [this, generation, socket](const boost::system::error_code& connectError, const tcp::endpoint&) {
                                    if (connectError) {
                                        log(fmt::format("[tessik] Connection failed: {}", connectError.message()));
                                        return linkFailed(generation, FailedIn::connecting,
                                                          "the connection failed: " + connectError.message());
                                    }
                                    onConnected(generation, CompanionConnection::create(std::move(*socket),
                                                                                        ConnectionOptions::shared()));
                                });
        });
    return generation;
}

// Notes why an attempt failed and then ends it like any other link. The reason is stored with its
// generation, by which connectDirectTCP knows that it is its own. linkEnded checks the generation
// again, as the lock is free in between.
void TessikClient::linkFailed(std::uint64_t generation, FailedIn stage, std::string reason) {
    {
        std::lock_guard lock(mutex_);
        if (generation != connectionGeneration_) return;
        failedGeneration_ = generation;
        linkFailure_ = std::move(reason);
        linkFailedInGreeting_ = stage == FailedIn::greeting;
    }
    linkEnded(generation);
}

void TessikClient::linkEnded(std::uint64_t generation) {
    {
        std::lock_guard lock(mutex_);
        if (generation != connectionGeneration_) return;
        isConnected_ = false;
        hasSynced_ = false;
        linkBusy_ = false;
        if (connection_) connection_->close();
        // Replaces the record's earlier entry, so failures_ holds one delay per record. A link to
        // a direct address has no record and leaves no delay behind.
        if (auto record = std::exchange(linkRecord_, std::nullopt)) {
            std::erase_if(failures_, [&](const auto& f) { return f.first == *record; });
            auto delay = linkTurnedAway_ ? options_.busyRetryDelay : options_.retryDelay;
            failures_.emplace_back(std::move(*record), Clock::now() + delay);
        }
    }
    // Goes on at once with another usable record or sets the timer for the next one. It needs
    // linkBusy_ cleared above, or it would return without doing anything.
    keepLink();
    changed_.notify_all();
}

void TessikClient::turnedAway(const Bytes& payload) {
    auto busy = json::decodeText<companion::BusyEvent>(textOf(payload));
    // A payload that cannot be read counts as a bound of 0; the link is still treated as turned
    // away.
    std::int64_t bound = busy ? busy->maxClients : 0;
    {
        std::lock_guard lock(mutex_);
        // This flag chooses the longer or shorter retry delay in linkEnded, while turnedAwayBy_
        // ends a wait. Nobody is woken here, because waitForConnection does not give up while
        // linkBusy_ is set; linkEnded does the waking.
        linkTurnedAway_ = true;
        turnedAwayBy_ = bound;
    }
    log(fmt::format("[tessik] Turned away: the app serves {} clients already; trying again in {}", bound,
                    secondsText(options_.busyRetryDelay)));
}

void TessikClient::onConnected(std::uint64_t generation, std::shared_ptr<CompanionConnection> connection) {
    {
        std::lock_guard lock(mutex_);
        if (generation != connectionGeneration_) {
            connection->close();  // a later attempt or a drop replaced this one
            return;
        }
        // Connected once the probe has proven itself (greet()).
        connection_ = connection;
    }
    // Reading starts before isConnected_ is set, since the probe speaks first: its challenge is
    // the first message expected.
    readNext(generation, connection);
}

// Handles the two messages of the greeting in order: the probe's challenge, which is answered,
// then its proof, which is checked. Returns true when reading should go on, after either step, and
// false once the link has been failed. Works on raw messages, so an envelope that the typed
// decoding rejected can still be looked at.
bool TessikClient::greet(std::uint64_t generation, const std::shared_ptr<CompanionConnection>& connection,
                         const Received& received) {
    std::optional<RawCompanionMessage> message;
    if (received.status == Received::Status::Message)
        message = received.message->toRaw();
    else if (auto raw = json::decodeText<RawCompanionMessage>(received.body))
        message = std::move(*raw);
    std::string failure;
    {
        std::lock_guard lock(mutex_);
        if (!helloSent_) {
            auto hello = message && message->type == rawValue(CompanionMessageType::eventHello)
                             ? greeting_->answer(message->payload)
                             : Result<RawCompanionMessage>(Error{"greeting", "the listener sent no challenge"});
            if (hello) {
                connection->sendRaw(*hello);
                // From now on the next envelope must be the proof; a second challenge fails the
                // greeting.
                helloSent_ = true;
                return true;
            }
            failure = hello.error().message + ": it is not the app's probe";
        } else if (message && message->type == rawValue(CompanionMessageType::responseHello) &&
                   greeting_->isProbe(message->payload)) {
            isConnected_ = true;
            linkFailedInGreeting_ = false;
        } else {
            failure = "the listener did not prove it holds the app's secret: it is not the app's probe";
        }
    }
    // Reported after the lock is released, because linkFailed takes it again.
    if (!failure.empty()) {
        log("[tessik] Greeting failed: " + failure);
        linkFailed(generation, FailedIn::greeting, failure);
        return false;
    }
    log("[tessik] Connected!");
    changed_.notify_all();
    return true;
}

void TessikClient::readNext(std::uint64_t generation, const std::shared_ptr<CompanionConnection>& connection) {
    // The connection keeps this handler, so the handler must not keep the connection.
    connection->receive([this, generation, weakConnection = std::weak_ptr(connection)](Received received) {
        auto link = weakConnection.lock();
        {
            std::lock_guard lock(mutex_);
            if (!link || generation != connectionGeneration_) return;  // replaced: this reader ends
        }
        // Frames of length 0 were passed over by the connection and are only logged here, one line
        // each.
        for (std::size_t i = 0; i < received.emptyFramesSkipped; ++i) log("[tessik] Bad length: 0, skipping");
        bool greeting = false;
        bool helloSent = false;
        {
            std::lock_guard lock(mutex_);
            greeting = !isConnected_;
            helloSent = helloSent_;
        }
        bool envelope = received.status == Received::Status::Message || received.status == Received::Status::Undecodable;
        // Until the proof is accepted, messages go to greet and not to handleMessage, so a
        // listener that has proven nothing cannot change the cached state.
        if (greeting && envelope) {
            if (greet(generation, link, received)) readNext(generation, link);
            return;
        }
        if (greeting && received.status == Received::Status::Closed) {
            log("[tessik] Connection closed");
            // The app runs, and its probe ended the greeting: that is what is told, not that the
            // app may not be running.
            std::string closed = "the probe closed the connection before the greeting was done";
            if (helloSent)
                closed += " (it does so when too many connections wait to greet it, or a proof is wrong or late)";
            return linkFailed(generation, FailedIn::greeting, std::move(closed));
        }
        // Reached by a proven link, and also by a transport or framing error during the greeting,
        // which ends the link without a stored reason.
        switch (received.status) {
        case Received::Status::Message:
            handleMessage(*received.message);
            // The next frame is asked for after this one has been handled, which keeps the
            // messages in the order they arrived.
            return readNext(generation, link);
        case Received::Status::Undecodable:
            handleUndecodable(received.body, received.detail);
            return readNext(generation, link);
        case Received::Status::Closed:
            log("[tessik] Connection closed");
            return linkEnded(generation);
        case Received::Status::TransportError:
            log(fmt::format("[tessik] Header error: {}", received.detail));
            return linkEnded(generation);
        case Received::Status::ProtocolError:
            // NOTE: the stream has no frame boundary to find again after a bad length, so
            // the connection ends; the next wait connects afresh.
            log(fmt::format("[tessik] Bad length: {}, closing the connection", received.frameLength));
            return linkEnded(generation);
        }
    });
}

void TessikClient::closeOnLoop(std::shared_ptr<CompanionConnection> connection) {
    // A socket is used by one thread at a time: the loop's.
    if (connection) asio::post(loop_->io(), [connection] { connection->close(); });
}

void TessikClient::handleUndecodable(const std::string& body, const std::string& error) {
    // Kinds the protocol module lacks still travel in well-formed envelopes.
    auto parsed = json::parse(body);
    // The envelope needs a text type and a payload of valid Base64; the requestId may be missing.
    // If a check fails, control falls through to the log line at the end, which gives the size and
    // the decoder's error.
    if (parsed && parsed->is_object()) {
        const json::Json& object = *parsed;
        auto type = object.find("type");
        auto payload = object.find("payload");
        if (type != object.end() && type->is_string() && payload != object.end() && payload->is_string()) {
            if (auto bytes = base64Decode(payload->get_ref<const std::string&>())) {
                std::optional<Uuid> requestId;
                if (auto id = object.find("requestId"); id != object.end() && id->is_string())
                    requestId = Uuid::fromString(id->get_ref<const std::string&>());
                handleUnknownMessage(type->get_ref<const std::string&>(), *bytes, requestId);
                return;
            }
        }
    }
    log(fmt::format("[tessik] Decode error ({} bytes): {}", body.size(), error));
}

// gaveUp is called with mutex_ held, so it must read the fields directly: hasSynced() or
// isConnected() would lock again. The method does not say why it returned; callers look at the
// flags afterwards.
void TessikClient::waitForSync(Milliseconds timeout, const std::function<bool()>& gaveUp) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return (hasSynced_ && isConnected_) || gaveUp(); });
}

void TessikClient::waitForConnection(Milliseconds timeout, ProbeExpected expected) {
    {
        // The reader clears isConnected the moment the link fails, closes or goes out of
        // step, so both flags set means a live, synchronised link.
        std::lock_guard lock(mutex_);
        if (hasSynced_ && isConnected_ && connection_) return;
        // An earlier refusal must not end this wait before the app has been tried again.
        turnedAwayBy_.reset();
    }

    log("[tessik] Browsing for Tessik...");
    // hasSynced belongs to the link: a new connection clears it, and a link that synced
    // meanwhile (the client keeps one by itself) must not be made to wait for a second sync.
    startBrowsing();
    log(fmt::format("[tessik] Waiting for sync (up to {}s)...", wholeSeconds(timeout)));
    // Gives up when no link is being made and the registry cannot be listed or the probe
    // turned us away, or (once a starting app has had its grace, while no launch is awaited)
    // nothing advertised can give a link.
    auto gaveUp = [&](bool graceOver) {
        // A link in the making outweighs every reason to give up, as it may still bring a sync.
        if (linkBusy_) return false;
        if (browseFailure_) return true;
        if (!browseReported_) return false;
        if (turnedAwayBy_) return true;
        // A record that is waiting out its retry delay does not count as usable here, so after the
        // grace a wait can end although the app is advertised.
        return graceOver && expected == ProbeExpected::ifAdvertised && !usableRecord(nullptr);
    };
    // Two waits share one deadline. With a timeout of 10 s and a grace of 3 s, the first lasts up
    // to 3 s and the second up to the 7 s left. With a timeout of 2 s the first takes it all and
    // the second gets zero. If the first ended with a sync, the second returns at once.
    auto deadline = Clock::now() + timeout;
    waitForSync(std::min(timeout, options_.appStartGrace), [&] { return gaveUp(false); });
    waitForSync(std::chrono::ceil<Milliseconds>(std::max(deadline - Clock::now(), Clock::duration::zero())),
                [&] { return gaveUp(true); });
    log(fmt::format("[tessik] Wait complete — synced: {}, connected: {}", flagText(hasSynced()),
                    flagText(isConnected())));
}

Result<std::string> TessikClient::directSecret(std::uint16_t port, const std::optional<std::string>& bundleId) const {
    auto advertised = registry_->browse(kBonjourType);
    if (bundleId) {
        // Behind a tunnel the port is the tunnel's: the app's own record holds the secret.
        for (auto record = advertised.rbegin(); record != advertised.rend(); ++record)
            if (record->bundleId == *bundleId && !record->secret.empty()) return record->secret;
        return Error{"secret", fmt::format("no probe of {} is advertised, so there is no secret to prove to it", *bundleId)};
    }
    // Without a bundle id the record on the same port is preferred. Failing that, a sole
    // advertised app is taken even though its port differs, as it does behind a tunnel; with two
    // or more the choice would be a guess, so the caller has to name one.
    for (const auto& record : advertised)
        if (record.port == port && !record.secret.empty()) return record.secret;
    if (advertised.size() == 1 && !advertised.front().secret.empty()) return advertised.front().secret;
    if (advertised.empty())
        return Error{"secret", "no bundleId was given, and no app with TessikProbe is advertised to take its secret from"};
    return Error{"secret", fmt::format("no bundleId was given, and {} apps with TessikProbe are advertised: name the "
                                       "app with bundleId",
                                       advertised.size())};
}

DirectLink TessikClient::connectDirectTCP(const std::string& host, std::uint16_t port, Milliseconds timeout,
                                          const std::optional<std::string>& bundleId) {
    // Also turns browsing off, so keepLink cannot put an advertised probe in place of the direct
    // link. The old link is gone even if the new one is refused below.
    forceDisconnect();
    log(fmt::format("[tessik] Direct TCP connect to {}:{}...", host, port));
    auto refuse = [&](std::string problem) {
        log("[tessik] Direct TCP not tried: " + problem);
        return DirectLink{false, std::move(problem)};
    };
    auto secret = directSecret(port, bundleId);
    if (!secret) return refuse(secret.error().message);
    // Every account may listen on loopback: the greeting goes only to a listener of the user's own.
    if (host != "127.0.0.1" && host != "localhost")
        return refuse(host + " is no loopback address of this machine, whose listener could be checked");
    // Asked just before connecting; only a port held by the user's own account leads on, and each
    // other answer returns its own explanation without opening a socket.
    switch (loopbackPortHolder(port)) {
        case PortHolder::thisUser: break;
        case PortHolder::nobody: return refuse(fmt::format("nothing listens on port {}", port));
        case PortHolder::anotherAccount:
            return refuse(fmt::format("port {} is held by another account, which TessikMCP sent nothing", port));
        case PortHolder::unknown:
            return refuse(fmt::format("who holds port {} cannot be told (the socket tables cannot be read), so TessikMCP "
                                      "sent it nothing",
                                      port));
    }
    auto generation = connectProving(host, port, std::move(*secret), std::nullopt);
    log(fmt::format("[tessik] Waiting for direct TCP sync (up to {}s)...", wholeSeconds(timeout)));
    // Ends early when another attempt or a disconnect replaced this one, or when the link has
    // ended. Both fields are read under the lock that the wait holds.
    waitForSync(timeout, [&] { return generation != connectionGeneration_ || !linkBusy_; });
    DirectLink link;
    bool unanswered = false;
    {
        std::lock_guard lock(mutex_);
        // Taken in one locked step, so a sync of some later link is not credited to this attempt,
        // and a failure text is used only if it carries this attempt's number.
        link.synced = generation == connectionGeneration_ && hasSynced_ && isConnected_;
        if (!link.synced && failedGeneration_ == generation) link.problem = linkFailure_;
        unanswered = !link.synced && generation == connectionGeneration_ && linkBusy_;
    }
    // A link that gave no sync in time is not left to a listener that never answers.
    if (unanswered) linkEnded(generation);
    log(fmt::format("[tessik] Direct TCP — synced: {}, connected: {}", flagText(link.synced), flagText(isConnected())));
    return link;
}

// Asks the registry afresh instead of using records_, so the answer does not depend on browsing
// being on.
bool TessikClient::isAdvertised(const std::string& bundleId) const {
    auto records = registry_->browse(kBonjourType);
    return std::any_of(records.begin(), records.end(), [&](const auto& record) { return record.bundleId == bundleId; });
}

std::optional<std::string> TessikClient::linkTarget() const {
    std::lock_guard lock(mutex_);
    // linkBusy_ covers both the attempt and the finished link; isConnected_ then chooses between
    // "connecting to" and "connected to".
    if (!linkBusy_) return std::nullopt;
    std::string state = isConnected_ ? "connected to " : "connecting to ";
    if (!linkRecord_) return state + "a direct address";
    const auto& record = *linkRecord_;
    auto app = record.bundleId.empty() ? std::string("the probe") : "the probe of " + record.bundleId;
    return fmt::format("{}{} on {} ({}:{})", state, app, record.name, record.host, record.port);
}

void TessikClient::testApp(std::optional<std::string> bundleId) {
    std::lock_guard lock(mutex_);
    // Takes effect when the next record is chosen; a link that already stands is not dropped. No
    // value lifts the filter.
    testedApp_ = std::move(bundleId);
}

bool TessikClient::isTurnedAway() const {
    std::lock_guard lock(mutex_);
    return turnedAwayBy_.has_value();
}

std::optional<std::string> TessikClient::discoveryFailure() const {
    std::lock_guard lock(mutex_);
    return browseFailure_;
}

std::optional<std::string> TessikClient::greetingFailure() const {
    std::lock_guard lock(mutex_);
    // linkFailure_ also holds reasons from the connecting stage, so the flag has to confirm that
    // the last failure was one of greeting.
    if (isConnected_ || !linkFailedInGreeting_) return std::nullopt;
    return linkFailure_;
}

// The order of the checks decides which cause is told when several hold: a refusal comes before a
// missing state, and a failed discovery before an empty list. An empty text means connected and
// synced.
std::string TessikClient::linkProblem() const {
    std::lock_guard lock(mutex_);
    if (isConnected_ && hasSynced_) return {};
    if (turnedAwayBy_)
        return fmt::format(
            "the app turned this TessikMCP away: it serves {} clients already (tried again every {}); "
            "close one of them (another TessikMCP, say) to make room",
            *turnedAwayBy_, secondsText(options_.busyRetryDelay));
    if (isConnected_) return "the probe has not sent its state yet";
    if (browseFailure_) return "discovery failed: " + *browseFailure_;
    if (browseReported_ && records_.empty()) return "no app with TessikProbe is running";
    if (linkFailedInGreeting_) return "the greeting failed: " + linkFailure_;
    return "the probe did not answer";
}

void TessikClient::forceDisconnect() {
    std::unique_ptr<discovery::Browser> browser;
    {
        std::lock_guard lock(mutex_);
        // Raising both generations disarms whatever is still under way: resolving, connecting,
        // reading and queued browse results all find a newer number and stop.
        ++connectionGeneration_;
        closeOnLoop(std::exchange(connection_, nullptr));
        browser = std::move(browser_);
        ++browseGeneration_;
        browsing_ = false;
        browseFailure_.reset();
        records_.clear();
        linkFailedInGreeting_ = false;
        isConnected_ = false;
        hasSynced_ = false;
        linkBusy_ = false;
        linkRecord_.reset();
    }
    browser.reset();
    // Wakes a waiting connectDirectTCP, whose attempt no longer carries the current generation.
    changed_.notify_all();
}

bool TessikClient::isConnected() const {
    std::lock_guard lock(mutex_);
    return isConnected_;
}

bool TessikClient::hasSynced() const {
    std::lock_guard lock(mutex_);
    return hasSynced_;
}

void TessikClient::sendRawCommand(std::string_view type, const json::Json& parameters) {
    send(type, parameters, std::nullopt);
}

// Without a greeted link the command is dropped silently. The lock covers just the copying of the
// pointer, which keeps the connection alive through the send even if the link is replaced
// meanwhile.
void TessikClient::send(std::string_view type, const json::Json& parameters, const std::optional<Uuid>& requestId) {
    std::shared_ptr<CompanionConnection> connection;
    {
        std::lock_guard lock(mutex_);
        // Before the greeting is done a command would be taken for the hello.
        if (isConnected_) connection = connection_;
    }
    if (!connection) return;
    // Null and {} are sent as a payload of no bytes; an empty array is not covered and goes out as
    // [].
    bool empty = parameters.is_null() || (parameters.is_object() && parameters.empty());
    RawCompanionMessage message{std::string(type), empty ? Bytes{} : bytesFromString(json::dumpCompact(parameters)),
                                Date::now(), requestId};
    // A failed send is not reported: the request waiting for its reply times out.
    connection->sendRaw(message);
}

void TessikClient::sendEncodedCommand(CompanionMessageType type, const Result<std::string>& payload) {
    std::shared_ptr<CompanionConnection> connection;
    {
        std::lock_guard lock(mutex_);
        if (!isConnected_) return;
        connection = connection_;
    }
    if (!connection) return;
    CompanionMessage message{type, payload ? bytesFromString(*payload) : Bytes{}, Date::now(), std::nullopt};
    // The result arrives later through this callback and is only logged; the caller has returned
    // by then or learns nothing of it.
    connection->send(message, [this](const Result<void>& result) {
        if (!result) log(fmt::format("[tessik] Send error: {}", result.error().message));
    });
}

}  // namespace tessik::client
