#pragma once

// The companion server inside the app under test. It listens on 127.0.0.1 on a port the
// system picks, advertises itself as "_tessik._tcp" under the device name, installs the
// capture hooks and writes the readiness marker once it is listening.
//
// NOTE: loopback is shared by every account of the machine, so a client must first show it
// is the user's own: it proves it holds the secret of the discovery record (a random secret
// per process; the record lies in the user's private registry) by the greeting of
// companion/Greeting.h, which never carries the secret itself. The server sends its
// challenge at once; a client that answers anything else, a wrong proof, or nothing within
// `helloTimeout` is closed and never sees the app's data.
//
// It serves several admitted clients at once (the agent's TessikMCP, Varnel's own and the library fetch share one app):
// each gets "sync.full" first, then events and a heartbeat, and the replies to its own
// commands. Every received command goes to the command handler on the main thread, one
// after the other, whichever client sent it.
//
// Every member is used on the main loop only, but for what the I/O thread keeps (marked so)
// and the queue of events handed over from other threads. Socket work runs on the server's
// own I/O thread (the "com.tessikprobe.server" strand), which only hands events to the main
// loop; a captured request's event goes from its own thread to the I/O thread, never
// through the main loop.

#include "companion/CompanionConnection.h"
#include "companion/CompanionMessage.h"
#include "common/Discovery.h"
#include "server/DelayedQueue.h"
#include "server/GreetingRoom.h"
#include "server/ProbeSyncBuilder.h"
#include "simkit/RunLoop.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessik::probe {

class FullSyncFrame;

struct ServerOptions {
    std::chrono::milliseconds heartbeatInterval{5000};
    std::chrono::milliseconds restartDelay{2000};
    // Above this many unfinished sends to a client, ordinary messages to it are dropped; a
    // state event (the whole rules list, the whole checklist) waits instead, the newest of
    // its kind only.
    std::int64_t maxPendingSends = 64;
    // Clients served at once; one more is turned away ("event.busy", then closed). As many
    // may wait to say hello, each at most `helloTimeout` (see GreetingRoom for who gives way).
    std::size_t maxClients = 8;
    std::chrono::milliseconds helloTimeout{5000};
    // A listener that cannot take a connection now (the app is out of descriptors) tries again after this.
    std::chrono::milliseconds acceptRetryDelay{100};
    // How long after runLater() the I/O thread wakes for the work.
    std::chrono::microseconds laterDelay{2000};
    // The full sync is trimmed to fit one frame.
    std::uint64_t maxFullSyncSize = companion::kMaxFrameBodySize;
    // The readiness marker; "tessprobe_ready" in the temporary directory by default.
    std::filesystem::path markerPath;
    // The app's bundle identifier, advertised with the record so a client can pick this app.
    std::string bundleId;
};

class ProbeServer {
public:
    using Hook = std::function<void()>;
    using CommandHandler = std::function<void(const companion::CompanionMessage&)>;
    // Told the file of the discovery record whenever it changes (empty: withdrawn).
    using RecordFileObserver = std::function<void(const std::filesystem::path&)>;

    static constexpr char kMarkerName[] = "tessprobe_ready";

    // The process's server, on the main loop, advertised in the default registry.
    static ProbeServer& shared();
    // Hands `message` to the main loop, which sends it through shared().
    static void sendOnMain(companion::CompanionMessage message);
    // Makes the event to send; it may fail, and then nothing is sent.
    using EventMaker = std::function<Result<companion::CompanionMessage>()>;

    ProbeServer(simkit::RunLoop& mainLoop, discovery::ServiceRegistry& registry, ProbeSyncBuilder syncBuilder,
                std::string deviceName, ServerOptions options = {});
    ~ProbeServer();
    ProbeServer(const ProbeServer&) = delete;
    ProbeServer& operator=(const ProbeServer&) = delete;

    // The capture hooks, installed in this order by every start() that gets a listener.
    void setHooks(std::vector<Hook> hooks) { hooks_ = std::move(hooks); }
    void setCommandHandler(CommandHandler handler) { commandHandler_ = std::move(handler); }
    void setRecordFileObserver(RecordFileObserver observer) { recordFileObserver_ = std::move(observer); }

    // Creates the listener and installs the hooks, unless a listener exists.
    void start();
    // Sends one envelope to every connected client; a reply sent while a client's command is
    // handled goes to that client only. Dropped for a client (except heartbeats, full syncs
    // and state events) while too many of its sends are unfinished. A state event that finds
    // no room replaces any held one of its kind and goes out when a send finishes: the
    // client always gets the newest state.
    void send(const companion::CompanionMessage& message);
    // Callable on any thread, for events captured there: queues the event `make` makes (on
    // the I/O thread, later) for every client served, in the order of the calls; false, and
    // nothing queued, while no client is served. What was stored before the call reaches
    // each client in its full sync or as this event. Nothing goes out before sendQueuedEvents().
    bool queueEvent(EventMaker make);
    // Callable on any thread: hands the queued events to the I/O thread, which sends them
    // without a turn of the main loop. As send(), an event is dropped for a client with
    // too many sends unfinished.
    void sendQueuedEvents();
    // Callable on any thread: runs `work` on the I/O thread laterDelay from now, without
    // waking that thread now; work handed over until then runs in the same wake, in order.
    void runLater(std::function<void()> work);

    bool isListening() const { return listener_ != nullptr; }
    std::uint16_t port() const { return port_; }
    bool isConnected() const { return !clients_.empty(); }
    std::size_t clientCount() const { return clients_.size(); }
    // The same on any thread; a client counts before its full sync is taken.
    bool hasClients() const { return clientsServed_.load() > 0; }
    // Summed over the clients.
    std::int64_t pendingSendCount() const;
    const std::filesystem::path& markerPath() const { return options_.markerPath; }

private:
    using Acceptor = boost::asio::ip::tcp::acceptor;
    using Connection = std::shared_ptr<companion::CompanionConnection>;
    using ClientId = std::uint64_t;

    using SendCompletion = companion::CompanionConnection::SendCompletion;

    // What goes to one client, shared by the main loop and the I/O thread.
    struct Outbox {
        explicit Outbox(Connection socket) : connection(std::move(socket)) {}
        // Counts one more send unless `limit` are unfinished.
        bool reserve(std::int64_t limit);
        // On the I/O thread: writes `message`, or holds it until the full sync is written.
        void deliver(const companion::CompanionMessage& message, SendCompletion completion);
        // On the I/O thread, once the full sync is written (or failed): what was held follows it.
        void syncWritten();

        const Connection connection;
        // Sends handed over and not finished, by the main loop and by the I/O thread.
        std::atomic<std::int64_t> pendingSends{0};
        // State events wait on the main loop for room; a send finished on the I/O thread then tells it.
        std::atomic<bool> holdsStates{false};
        // The I/O thread's.
        bool isSyncWritten = false;
        std::vector<std::pair<companion::CompanionMessage, SendCompletion>> held;
    };

    struct Client {
        explicit Client(Connection connection) : outbox(std::make_shared<Outbox>(std::move(connection))) {}
        std::shared_ptr<Outbox> outbox;
        // State events waiting for room, at most one of each kind.
        std::vector<companion::CompanionMessage> heldStates;
        std::optional<simkit::TimerId> heartbeatTimer;
    };

    // Runs `work` on the main loop if the server still exists then.
    void onMain(std::function<void()> work);
    // On the I/O thread.
    void acceptNext(std::shared_ptr<Acceptor> acceptor);
    void handleListenerFailed(const std::shared_ptr<Acceptor>& acceptor, const std::string& reason);
    // Serves a client admitted, once it has the server's proof.
    void serve(Connection connection);
    // Tells an admitted client that every place is taken, then closes it.
    void turnAway(Connection connection);
    void sendFullSync(ClientId id);
    // Writes the rest of `frame` to the client's socket, `written` bytes of it being out; on the I/O thread.
    void writeFullSync(ClientId id, std::shared_ptr<Outbox> outbox, std::shared_ptr<FullSyncFrame> frame,
                       std::uint64_t written);
    // On the I/O thread, once the sync is written or failed: counts it done, and what was held follows it.
    void finishSync(ClientId id, Outbox& outbox, const Result<void>& result);
    void sendTo(ClientId id, Client& client, const companion::CompanionMessage& message);
    // Encodes and queues `message` for the client, on the I/O thread.
    void write(ClientId id, std::shared_ptr<Outbox> outbox, companion::CompanionMessage message);
    // Counts the send done on the main loop, then sendFinished().
    SendCompletion sendCompletion(ClientId id);
    // Counts a queued event's send done on the I/O thread; the main loop hears of it only
    // when it failed or state events wait for room.
    SendCompletion eventCompletion(ClientId id, std::shared_ptr<Outbox> outbox);
    // On the main loop: a failed send ends that client's connection; else held states may go.
    void sendFinished(ClientId id, bool failed);
    void receiveNextMessage(ClientId id);
    void startHeartbeat(ClientId id);
    void stopHeartbeat(Client& client);
    void handleConnectionLost(ClientId id);
    // Sends the client's held state events while there is room.
    void sendHeldStates(ClientId id, Client& client);
    void closeOnIoThread(Connection connection);
    void writeMarker();
    void removeMarker();

    simkit::RunLoop& mainLoop_;
    discovery::ServiceRegistry& registry_;
    ProbeSyncBuilder syncBuilder_;
    std::string deviceName_;
    ServerOptions options_;
    // Advertised in the discovery record; empty (nobody admitted) when no random bytes came.
    std::string secret_;
    std::vector<Hook> hooks_;
    CommandHandler commandHandler_;
    RecordFileObserver recordFileObserver_;

    // Shared with main-loop work that carries a connection, so that no socket outlives
    // the context it belongs to, whenever the loop gets round to dropping that work.
    std::shared_ptr<boost::asio::io_context> io_ = std::make_shared<boost::asio::io_context>();
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread ioThread_;
    DelayedQueue later_{*io_, options_.laterDelay};
    // The I/O thread's; made once the secret is.
    std::unique_ptr<GreetingRoom> greetingRoom_;
    boost::asio::steady_timer acceptRetry_{*io_};
    // Main-loop work checks this before touching a server that may be gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);

    std::shared_ptr<Acceptor> listener_;
    std::unique_ptr<discovery::Advertisement> advertisement_;
    std::uint16_t port_ = 0;
    // Oldest first. An id is never reused, so the reports of a connection that is gone
    // find no client and change nothing.
    std::map<ClientId, Client> clients_;
    std::atomic<std::size_t> clientsServed_{0};  // clients_.size(), for other threads
    ClientId nextClientId_ = 1;
    // The client whose command is being handled: its replies go to it alone.
    std::optional<ClientId> replyTarget_;

    // Work for the I/O thread, in order: the events queued from other threads and the
    // clients that join (each with its full sync), so that an event queued after a client
    // joined reaches it, and one queued before is in its sync.
    std::mutex handoffMutex_;
    std::vector<std::function<void()>> handoffs_;
    // The I/O thread's: the clients queued events go to.
    std::map<ClientId, std::shared_ptr<Outbox>> served_;
};

}  // namespace tessik::probe
