#pragma once

#include "simkit/net/HttpResponse.h"
#include "simkit/net/SerialQueue.h"
#include "simkit/net/SessionConfiguration.h"
#include "simkit/net/SessionDelegate.h"
#include "simkit/net/UrlError.h"
#include "simkit/net/UrlRequest.h"

#include "common/Base64.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace simkit::net {

class Loading;
class Session;

// The outcome a completion handler receives: the response (when one came), the body
// (empty on failure) and the error (absent on success; an HTTP error status is a success).
struct TaskResult {
    std::optional<HttpResponse> response;
    tessik::Bytes data;
    std::optional<UrlError> error;
};
using CompletionHandler = std::function<void(const TaskResult&)>;

// One request run by a session: made suspended, started by resume(), ended by its
// completion or cancel(). Results go to the completion handler or else to the delegate.
// A running task is kept alive by its session until it completes.
class SessionTask : public std::enable_shared_from_this<SessionTask> {
public:
    enum class State { Suspended, Running, Completed };

    std::uint64_t taskIdentifier() const { return identifier_; }
    const UrlRequest& originalRequest() const { return originalRequest_; }
    // The request being loaded: the original one, or where redirects led.
    UrlRequest currentRequest() const;
    std::optional<HttpResponse> response() const;
    State state() const;

    void resume();
    // Stops the loading; the task completes with the "cancelled" error. No-op once completed.
    void cancel();

private:
    friend class Session;
    friend class Loading;

    SessionTask(std::shared_ptr<Session> session, std::uint64_t identifier, UrlRequest request,
        CompletionHandler completion);

    // Redirects followed before a task fails with "too many HTTP redirects".
    static constexpr int kMaxRedirects = 16;

    // The loading reports; each carries the generation of the loading that sent it, and
    // reports of a loading the task has left behind are ignored.
    void loadingReceivedResponse(std::uint64_t generation, const HttpResponse& response);
    void loadingReceivedData(std::uint64_t generation, const tessik::Bytes& data);
    void loadingFinished(std::uint64_t generation);
    void loadingFailed(std::uint64_t generation, const UrlError& error);
    void loadingRedirected(std::uint64_t generation, UrlRequest request, const HttpResponse& response);

    void startLoading(UrlRequest request);
    void followRedirect(std::uint64_t generation, std::optional<UrlRequest> request);
    void complete(std::unique_lock<std::mutex>& lock, std::optional<UrlError> error);

    std::shared_ptr<Session> session_;
    std::uint64_t identifier_;
    UrlRequest originalRequest_;
    CompletionHandler completion_;

    mutable std::mutex mutex_;
    State state_ = State::Suspended;
    UrlRequest currentRequest_;
    std::optional<HttpResponse> response_;
    tessik::Bytes data_;
    std::shared_ptr<Loading> loading_;
    std::uint64_t generation_ = 0;
    int redirects_ = 0;
};

// Runs tasks with one configuration, one optional delegate and one delegate queue.
// Requests go to the first protocol class of the configuration that takes them, else to
// the network (HTTP/1.1 over TCP). The session keeps its delegate until it is invalidated.
class Session : public std::enable_shared_from_this<Session> {
public:
    // Without a queue the session makes its own serial queue.
    static std::shared_ptr<Session> create(const SessionConfiguration& configuration,
        std::shared_ptr<SessionDelegate> delegate = nullptr, std::shared_ptr<DelegateQueue> delegateQueue = nullptr);
    // The process-wide session; it also consults the registered protocol classes.
    static std::shared_ptr<Session> shared();

    const SessionConfiguration& configuration() const { return *configuration_; }
    const std::shared_ptr<DelegateQueue>& delegateQueue() const { return delegateQueue_; }
    // Null once the session is invalidated.
    std::shared_ptr<SessionDelegate> delegate() const;

    std::shared_ptr<SessionTask> dataTask(UrlRequest request, CompletionHandler completion = nullptr);
    // Sends `body` as the request's body; protocol classes see it as the request's body stream.
    std::shared_ptr<SessionTask> uploadTask(UrlRequest request, tessik::Bytes body, CompletionHandler completion = nullptr);

    // Cancels every running task and drops the delegate. Later tasks fail as cancelled.
    void invalidateAndCancel();
    // Lets running tasks finish, then drops the delegate. Later tasks fail as cancelled.
    void finishTasksAndInvalidate();
    bool isInvalidated() const;

private:
    friend class SessionTask;

    enum class Lookup { Configuration, ConfigurationAndRegistered };
    Session(const SessionConfiguration& configuration, std::shared_ptr<SessionDelegate> delegate,
        std::shared_ptr<DelegateQueue> delegateQueue, Lookup lookup);

    std::shared_ptr<SessionTask> makeTask(UrlRequest request, CompletionHandler completion);
    ProtocolClassList protocolClassesToTry() const;
    // False when the session no longer takes tasks.
    bool taskStarted(const std::shared_ptr<SessionTask>& task);
    void taskCompleted(const std::shared_ptr<SessionTask>& task);

    // Shared with the protocols that serve this session's tasks.
    std::shared_ptr<const SessionConfiguration> configuration_;
    std::shared_ptr<DelegateQueue> delegateQueue_;
    Lookup lookup_;
    mutable std::mutex mutex_;
    std::shared_ptr<SessionDelegate> delegate_;
    std::set<std::shared_ptr<SessionTask>> running_;
    std::uint64_t nextIdentifier_ = 1;
    bool invalidated_ = false;
};

}  // namespace simkit::net
