#include "client/TessikClient.h"

#include "LenientSyncPayload.h"
#include "MessageNames.h"
#include "ReplyFormatters.h"
#include "common/Paths.h"
#include "companion/CompanionConnection.h"
#include "companion/models/FullSyncPayload.h"
#include "companion/models/ProbeCommands.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <thread>

namespace tessik::client {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace tessik::companion;
using Clock = std::chrono::steady_clock;

// The client's own thread: every socket callback and cache update runs here, in order.
class TessikClient::Loop {
public:
    Loop() : work_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}
    ~Loop() { stop(); }

    void stop() {
        work_.reset();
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

long long wholeSeconds(Milliseconds timeout) {
    return std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
}

template <typename T>
void appendCapped(std::vector<T>& list, T entry) {
    list.push_back(std::move(entry));
    if (list.size() > kEventListCap) list.erase(list.begin());
}

}  // namespace

// ---------------------------------------------------------------- lifetime

TessikClient::TessikClient(ClientOptions options) : options_(std::move(options)) {
    if (options_.readyMarker.empty()) options_.readyMarker = tmpDir() / "tessprobe_ready";
    if (!options_.log)
        options_.log = [](std::string_view line) {
            // One write per line, so lines from several threads never interleave.
            std::string text = std::string(line) + "\n";
            std::fwrite(text.data(), 1, text.size(), stderr);
        };
    registry_ = options_.registry;
    if (registry_ == nullptr) {
        ownRegistry_ = std::make_unique<discovery::DirectoryRegistry>();
        registry_ = ownRegistry_.get();
    }
    loop_ = std::make_unique<Loop>();
}

TessikClient::~TessikClient() {
    std::unique_ptr<discovery::Browser> browser;
    {
        std::lock_guard lock(mutex_);
        browser = std::move(browser_);
        ++browseGeneration_;
    }
    browser.reset();
    loop_->stop();
    // The sockets belong to the loop's context: they go before it does.
    if (connection_) connection_->close();
    connection_.reset();
    loop_.reset();
}

void TessikClient::log(std::string_view line) const { options_.log(line); }

// ---------------------------------------------------------------- connection

void TessikClient::startBrowsing() {
    std::unique_ptr<discovery::Browser> previous;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        previous = std::move(browser_);
        generation = ++browseGeneration_;
    }
    previous.reset();
    auto browser = std::make_unique<discovery::Browser>(
        *registry_, std::string(kBonjourType),
        [this, generation](const std::vector<discovery::ServiceRecord>& records) {
            if (records.empty()) return;
            asio::post(loop_->io(), [this, generation, record = records.front()] { onServiceFound(generation, record); });
        },
        options_.browseInterval);
    {
        std::lock_guard lock(mutex_);
        // A peer may already have been found (or another browse begun): then this one is done.
        if (generation == browseGeneration_) browser_ = std::move(browser);
    }
    browser.reset();
    log("[tessik] Searching for Tessik...");
}

void TessikClient::onServiceFound(std::uint64_t browseGeneration, const discovery::ServiceRecord& record) {
    std::unique_ptr<discovery::Browser> browser;
    {
        std::lock_guard lock(mutex_);
        if (browseGeneration != browseGeneration_) return;
        ++browseGeneration_;
        browser = std::move(browser_);
    }
    browser.reset();
    connectTo(record.host, record.port);
}

void TessikClient::connectTo(const std::string& host, std::uint16_t port) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = ++connectionGeneration_;
        if (connection_) connection_->close();
        connection_.reset();
        isConnected_ = false;
    }
    auto resolver = std::make_shared<tcp::resolver>(loop_->io());
    resolver->async_resolve(
        host, std::to_string(port),
        [this, generation, resolver](const boost::system::error_code& error, tcp::resolver::results_type results) {
            if (error) {
                log(fmt::format("[tessik] Connection failed: {}", error.message()));
                return;
            }
            auto socket = std::make_shared<tcp::socket>(loop_->io());
            asio::async_connect(*socket, results,
                                [this, generation, socket](const boost::system::error_code& connectError, const tcp::endpoint&) {
                                    if (connectError) {
                                        log(fmt::format("[tessik] Connection failed: {}", connectError.message()));
                                        return;
                                    }
                                    onConnected(generation, CompanionConnection::create(std::move(*socket),
                                                                                        ConnectionOptions::shared()));
                                });
        });
}

void TessikClient::onConnected(std::uint64_t generation, std::shared_ptr<CompanionConnection> connection) {
    {
        std::lock_guard lock(mutex_);
        if (generation != connectionGeneration_) {
            connection->close();  // a later attempt or a drop replaced this one
            return;
        }
        connection_ = connection;
        isConnected_ = true;
    }
    log("[tessik] Connected!");
    readNext(generation, connection);
}

void TessikClient::readNext(std::uint64_t generation, const std::shared_ptr<CompanionConnection>& connection) {
    connection->receive([this, generation, connection](Received received) {
        {
            std::lock_guard lock(mutex_);
            if (generation != connectionGeneration_) return;  // replaced: this reader ends
        }
        switch (received.status) {
        case Received::Status::Message:
            handleMessage(*received.message);
            return readNext(generation, connection);
        case Received::Status::Undecodable:
            handleUndecodable(received.body, received.detail);
            return readNext(generation, connection);
        case Received::Status::Closed:
            log("[tessik] Connection closed");
            return markLost(generation);
        case Received::Status::TransportError:
            log(fmt::format("[tessik] Header error: {}", received.detail));
            return markLost(generation);
        case Received::Status::ProtocolError:
            // NOTE: the stream has no frame boundary to find again after a bad length, so
            // the connection ends; the next wait connects afresh.
            log(fmt::format("[tessik] Bad length: {}, closing the connection", received.frameLength));
            return markLost(generation);
        }
    });
}

void TessikClient::markLost(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation != connectionGeneration_) return;
    isConnected_ = false;
    if (connection_) connection_->close();
}

void TessikClient::handleUndecodable(const std::string& body, const std::string& error) {
    // Kinds the protocol module lacks still travel in well-formed envelopes.
    auto parsed = json::parse(body);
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

void TessikClient::beginAttempt() {
    std::lock_guard lock(mutex_);
    hasSynced_ = false;
}

void TessikClient::waitForSync(Milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return hasSynced_; });
}

void TessikClient::waitForConnection(Milliseconds timeout) {
    std::optional<std::string> brokenState;
    {
        std::lock_guard lock(mutex_);
        if (hasSynced_ && isConnected_) {
            if (connection_ && connection_->isOpen()) return;
            brokenState = connection_ ? "closed" : "nil";
        }
    }
    if (brokenState) {
        log(fmt::format("[tessik] Connection state: {} — forcing reconnect", *brokenState));
        forceDisconnect();
    }

    auto markerDeadline = Clock::now() + std::min(timeout, options_.markerWaitLimit);
    std::error_code ignored;
    while (!std::filesystem::exists(options_.readyMarker, ignored) && Clock::now() < markerDeadline) {
        auto remaining = std::chrono::duration_cast<Milliseconds>(markerDeadline - Clock::now());
        std::this_thread::sleep_for(std::min(options_.markerPollInterval, remaining));
    }

    log("[tessik] Browsing for Tessik...");
    beginAttempt();
    startBrowsing();
    log(fmt::format("[tessik] Waiting for sync (up to {}s)...", wholeSeconds(timeout)));
    waitForSync(timeout);
    log(fmt::format("[tessik] Wait complete — synced: {}, connected: {}", flagText(hasSynced()),
                    flagText(isConnected())));
}

void TessikClient::connectDirectTCP(const std::string& host, std::uint16_t port, Milliseconds timeout) {
    forceDisconnect();
    log(fmt::format("[tessik] Direct TCP connect to {}:{}...", host, port));
    beginAttempt();
    connectTo(host, port);
    log(fmt::format("[tessik] Waiting for direct TCP sync (up to {}s)...", wholeSeconds(timeout)));
    waitForSync(timeout);
    log(fmt::format("[tessik] Direct TCP — synced: {}, connected: {}", flagText(hasSynced()), flagText(isConnected())));
}

void TessikClient::forceDisconnect() {
    std::unique_ptr<discovery::Browser> browser;
    {
        std::lock_guard lock(mutex_);
        ++connectionGeneration_;
        if (connection_) connection_->close();
        connection_.reset();
        browser = std::move(browser_);
        ++browseGeneration_;
        isConnected_ = false;
        hasSynced_ = false;
    }
    browser.reset();
    std::error_code ignored;
    std::filesystem::remove(options_.readyMarker, ignored);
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

void TessikClient::send(std::string_view type, const json::Json& parameters, const std::optional<Uuid>& requestId) {
    std::shared_ptr<CompanionConnection> connection;
    {
        std::lock_guard lock(mutex_);
        connection = connection_;
    }
    if (!connection) return;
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
    connection->send(message, [this](const Result<void>& result) {
        if (!result) log(fmt::format("[tessik] Send error: {}", result.error().message));
    });
}

void TessikClient::showOverlay(const std::string& category, const std::optional<std::string>& detail,
                               std::optional<bool> passed) {
    if (!isConnected()) return;
    log(fmt::format("[tessik] showOverlay: {} / {}", category, detail.value_or("-")));
    sendRawCommand(rawValue(CompanionMessageType::commandShowOverlay), json::encode(OverlayCommand{category, detail, passed}));
}

// ---------------------------------------------------------------- cache

AppState TessikClient::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::string TessikClient::currentScreen() const {
    std::lock_guard lock(mutex_);
    return state_.currentScreen;
}

void TessikClient::handleFullSync(const Bytes& payload) {
    auto decoded = LenientSyncPayload::decode(textOf(payload));
    if (!decoded) {
        log(fmt::format("[tessik] Sync decode error: {}", decoded.error().message));
        return;
    }
    std::string summary;
    {
        std::lock_guard lock(mutex_);
        state_ = std::move(decoded->state);
        hasSynced_ = true;
        summary = fmt::format("[tessik] Synced: {} reqs, {} logs, {} envs, {} QA, {} UD", state_.httpRequests.size(),
                              state_.logEntries.size(), state_.environments.size(), state_.qaResults.size(),
                              state_.userDefaultsEntries.size());
    }
    changed_.notify_all();
    log(summary);
}

void TessikClient::handleMessage(const CompanionMessage& message) {
    log(fmt::format("[tessik] Received: {}", caseName(message.type)));
    using enum CompanionMessageType;
    // An event whose payload does not decode is dropped without a trace.
    auto withPayload = [&message]<typename Record>(std::type_identity<Record>, auto apply) {
        if (auto record = message.decodePayload<Record>()) apply(std::move(*record));
    };
    switch (message.type) {
    case syncFull:
        return handleFullSync(message.payload);
    case eventHttpRequest:
        return withPayload(std::type_identity<TransferableNetworkRequest>{}, [this](TransferableNetworkRequest request) {
            std::lock_guard lock(mutex_);
            appendCapped(state_.httpRequests, std::move(request));
        });
    case eventLog:
        return withPayload(std::type_identity<TransferableLogEntry>{}, [this](TransferableLogEntry entry) {
            std::lock_guard lock(mutex_);
            appendCapped(state_.logEntries, std::move(entry));
        });
    case eventWsConnection:
        return withPayload(std::type_identity<TransferableWSConnection>{}, [this](TransferableWSConnection connection) {
            std::lock_guard lock(mutex_);
            auto& list = state_.wsConnections;
            auto same = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.id == connection.id; });
            if (same != list.end())
                *same = std::move(connection);
            else
                list.push_back(std::move(connection));
        });
    case eventEnvironmentChanged:
        return withPayload(std::type_identity<TransferableEnvironmentState>{}, [this](TransferableEnvironmentState environment) {
            std::lock_guard lock(mutex_);
            state_.environments = std::move(environment.environments);
            state_.activeEnvironmentId = environment.activeEnvironmentId;
        });
    case eventRulesChanged:
        // The probe reports the whole rules state after every change.
        return withPayload(std::type_identity<TransferableRulesState>{}, [this](TransferableRulesState rules) {
            std::lock_guard lock(mutex_);
            state_.rewriteRules = std::move(rules.rewriteRules);
            state_.mockRules = std::move(rules.mockRules);
            state_.interceptRules = std::move(rules.interceptRules);
        });
    case eventQAStatusChanged: {
        auto results = json::decodeText<std::vector<TransferableQAResult>>(textOf(message.payload));
        if (!results) return;
        std::lock_guard lock(mutex_);
        state_.qaResults = std::move(*results);
        return;
    }
    case responseFindElement:
        return deliverReply(RequestKind::findElement, message.requestId, formatFindResponse(textOf(message.payload)));
    case responseScreenText:
        return deliverReply(RequestKind::screenText, message.requestId, formatScreenTextResponse(textOf(message.payload)));
    case responseSnapshot:
        return deliverReply(RequestKind::snapshot, message.requestId, formatSnapshotResponse(textOf(message.payload)));
    case responseScreenshot:
        return deliverReply(RequestKind::screenshot, message.requestId, formatScreenshotResponse(textOf(message.payload)));
    case responseScreenHTML:
        return deliverReply(RequestKind::screenHTML, message.requestId, formatScreenHTMLResponse(textOf(message.payload)));
    default:
        return;  // the log line is all
    }
}

void TessikClient::handleUnknownMessage(std::string_view rawType, const Bytes& payload,
                                        const std::optional<Uuid>& requestId) {
    auto text = textOf(payload);
    if (rawType == "response.perfSnapshot")
        deliverReply(RequestKind::perfSnapshot, requestId, formatPerfSnapshotResponse(text));
    else if (rawType == "response.accessibilityAudit")
        deliverReply(RequestKind::accessibilityAudit, requestId, formatAccessibilityAuditResponse(text));
    else if (rawType == "response.webViewConsole")
        deliverReply(RequestKind::webViewConsole, requestId, formatWebViewConsoleResponse(text));
    else if (rawType == "response.tap" || rawType == "response.swipe" || rawType == "response.typeText" ||
             rawType == "response.input")
        deliverReply(RequestKind::input, requestId, formatInputResponse(text));
}

// ---------------------------------------------------------------- requests

void TessikClient::deliverReply(RequestKind kind, const std::optional<Uuid>& requestId, FormattedReply reply) {
    {
        std::lock_guard lock(mutex_);
        RequestSlot& target = slot(kind);
        // Only the request waiting now takes a reply, and only its own when the peer tags them.
        if (!target.waiting || target.answered) return;
        if (requestId && requestId != target.expectedId) return;
        target.answered = true;
        target.text = std::move(reply.text);
        target.imageBase64 = std::move(reply.imageBase64);
        if (reply.screen) state_.currentScreen = std::move(*reply.screen);
    }
    changed_.notify_all();
}

struct TessikClient::RequestSpec {
    RequestKind kind;
    std::string_view command;
    std::string_view timedOutText;
    std::string_view noReplyText;
};

struct TessikClient::Exchange {
    enum class Outcome { notConnected, timedOut, answered };
    Outcome outcome;
    std::string text;
    std::optional<std::string> imageBase64;
};

namespace {
constexpr std::string_view kScreenshotTimedOut = "Screenshot timed out";
constexpr std::string_view kNoScreenshot = "No screenshot";
}  // namespace

TessikClient::Exchange TessikClient::exchange(RequestKind kind, std::string_view command, const json::Json& parameters,
                                              Milliseconds timeout) {
    RequestSlot& target = slot(kind);
    Uuid requestId = Uuid::random();
    {
        std::lock_guard lock(mutex_);
        if (!isConnected_) return {Exchange::Outcome::notConnected, std::string(kNotConnectedText), std::nullopt};
        target.waiting = true;
        target.answered = false;
        target.expectedId = requestId;
        target.text.clear();
        target.imageBase64.reset();
    }
    send(command, parameters, requestId);
    std::unique_lock lock(mutex_);
    bool answered = changed_.wait_for(lock, timeout, [&target] { return target.answered; });
    target.waiting = false;
    target.expectedId.reset();
    if (!answered) return {Exchange::Outcome::timedOut, {}, std::nullopt};
    return {Exchange::Outcome::answered, std::move(target.text), std::move(target.imageBase64)};
}

std::string TessikClient::request(const RequestSpec& spec, const json::Json& parameters, Milliseconds timeout) {
    std::lock_guard serial(slot(spec.kind).serial);
    auto result = exchange(spec.kind, spec.command, parameters, timeout);
    switch (result.outcome) {
    case Exchange::Outcome::notConnected:
        return std::string(kNotConnectedText);
    case Exchange::Outcome::timedOut:
        return std::string(spec.timedOutText);
    case Exchange::Outcome::answered:
        break;
    }
    return result.text.empty() ? std::string(spec.noReplyText) : std::move(result.text);
}

ScreenshotResult TessikClient::requestScreenshot(Milliseconds timeout) {
    std::lock_guard serial(slot(RequestKind::screenshot).serial);
    auto result = exchange(RequestKind::screenshot, rawValue(CompanionMessageType::commandRequestScreenshot),
                           json::Json::object(), timeout);
    switch (result.outcome) {
    case Exchange::Outcome::notConnected:
        return {std::string(kNotConnectedText), std::nullopt};
    case Exchange::Outcome::timedOut:
        return {std::string(kScreenshotTimedOut), std::nullopt};
    case Exchange::Outcome::answered:
        break;
    }
    if (result.text.empty()) result.text = kNoScreenshot;
    return {std::move(result.text), std::move(result.imageBase64)};
}

std::string TessikClient::requestFindElement(const std::string& text, bool exact, Milliseconds timeout) {
    static constexpr RequestSpec spec{RequestKind::findElement, "command.findElement", "Find element timed out",
                                      "No results"};
    return request(spec, json::encode(FindCommand{text, exact}), timeout);
}

std::string TessikClient::requestScreenText(Milliseconds timeout) {
    static constexpr RequestSpec spec{RequestKind::screenText, "command.screenText", "Screen text timed out", "No text"};
    return request(spec, json::Json::object(), timeout);
}

std::string TessikClient::requestScreenHTML(Milliseconds timeout) {
    std::lock_guard serial(slot(RequestKind::screenHTML).serial);
    auto started = Clock::now();
    auto result = exchange(RequestKind::screenHTML, "command.screenHTML", json::Json::object(), timeout);
    auto elapsed = fmt::format("{:.0f}ms", std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    switch (result.outcome) {
    case Exchange::Outcome::notConnected:
        return std::string(kNotConnectedText);
    case Exchange::Outcome::timedOut:
        log(fmt::format("[tessik] screen_html timed out after {} — falling back to screen_text", elapsed));
        // Still holding the screen-HTML lock; the screen-text request takes its own, never the reverse.
        return requestScreenText(options_.screenHTMLFallbackTimeout);
    case Exchange::Outcome::answered:
        break;
    }
    log(fmt::format("[tessik] screen_html completed in {}", elapsed));
    return std::move(result.text);
}

std::string TessikClient::requestPerfSnapshot(Milliseconds timeout) {
    static constexpr RequestSpec spec{RequestKind::perfSnapshot, "command.perfSnapshot", "Perf snapshot timed out",
                                      "No perf data"};
    return request(spec, json::Json::object(), timeout);
}

std::string TessikClient::requestAccessibilityAudit(Milliseconds timeout) {
    static constexpr RequestSpec spec{RequestKind::accessibilityAudit, "command.accessibilityAudit",
                                      "Accessibility audit timed out", "No audit data"};
    return request(spec, json::Json::object(), timeout);
}

std::string TessikClient::requestWebViewConsole(const std::optional<std::string>& level, std::int64_t limit,
                                                Milliseconds timeout) {
    static constexpr RequestSpec spec{RequestKind::webViewConsole, "command.getWebViewConsole",
                                      "WebView console request timed out", "No WebView console data"};
    return request(spec, json::encode(GetConsoleCmd{level, limit}), timeout);
}

std::string TessikClient::requestTypeText(const std::string& text, Milliseconds timeout) {
    static constexpr RequestSpec spec{RequestKind::input, "command.typeText", "Probe type_text timed out",
                                      "No type result"};
    return request(spec, json::encode(TypeTextCommand{text}), timeout);
}

}  // namespace tessik::client
