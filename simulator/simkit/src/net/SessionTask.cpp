/*
 * Drives a task from resume() to a single result, across any redirects. startLoading() gives each
 * attempt a new generation and runs it on the loading queue; its reports come back through the
 * loading methods, which ignore them unless the task is running and the generation is current.
 * Results go to the completion handler or the delegate, on the delegate queue. The mutex guards
 * the task's changing state, and complete() is the common end for success, failure and
 * cancellation.
 */
#include "simkit/net/Session.h"

#include "net/Loading.h"

#include <chrono>

namespace simkit::net {
namespace {

// Keeps fractions: 1.5 becomes 1,500,000,000 ns.
std::chrono::nanoseconds seconds(double value)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

// The request as it goes out: the session's additional header fields fill in what the
// request does not set itself.
UrlRequest withAdditionalHeaders(UrlRequest request, const SessionConfiguration& configuration)
{
    for (const auto& [name, value] : configuration.httpAdditionalHeaders()) {
        if (!request.headers().contains(name))
            request.headers().set(name, value);
    }
    return request;
}

}  // namespace

SessionTask::SessionTask(std::shared_ptr<Session> session, std::uint64_t identifier, UrlRequest request,
    CompletionHandler completion)
    : session_(std::move(session))
    , identifier_(identifier)
    , originalRequest_(request)
    , completion_(std::move(completion))
    , currentRequest_(std::move(request))
{
}

UrlRequest SessionTask::currentRequest() const
{
    std::lock_guard lock(mutex_);
    return currentRequest_;
}

std::optional<HttpResponse> SessionTask::response() const
{
    std::lock_guard lock(mutex_);
    return response_;
}

SessionTask::State SessionTask::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void SessionTask::resume()
{
    std::unique_lock lock(mutex_);
    // Only the first resume() has an effect; on a running or completed task it does nothing.
    if (state_ != State::Suspended)
        return;
    state_ = State::Running;
    lock.unlock();
    if (!session_->taskStarted(shared_from_this())) {
        lock.lock();
        complete(lock, UrlError::loading(UrlError::Cancelled));
        return;
    }
    startLoading(currentRequest());
}

void SessionTask::cancel()
{
    std::unique_lock lock(mutex_);
    if (state_ == State::Completed)
        return;
    complete(lock, UrlError::loading(UrlError::Cancelled));
}

void SessionTask::startLoading(UrlRequest request)
{
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        // From here on reports from an earlier attempt no longer match and are ignored.
        generation = ++generation_;
    }
    // Protocol classes are asked and started on the loading thread, never on the caller's.
    loadingQueue().post([self = shared_from_this(), generation, request = std::move(request)] {
        const auto& configuration = self->session_->configuration();
        // The request's own interval beats the configuration's. The resource time-out is handed
        // over anew for each attempt, so a followed redirect starts with the full amount.
        auto timeout = request.timeoutInterval().value_or(configuration.timeoutIntervalForRequest());
        auto loading = Loading::make(self, generation, withAdditionalHeaders(request, configuration),
            self->session_->protocolClassesToTry(), self->session_->configuration_,
            ExchangeTimeouts {seconds(timeout), seconds(configuration.timeoutIntervalForResource())});
        {
            std::lock_guard lock(self->mutex_);
            // The task may have been cancelled while this work was queued; the new loading is then
            // dropped unstarted.
            if (self->state_ != State::Running || self->generation_ != generation)
                return;
            // Stored before start(), so that a cancel arriving meanwhile can find the loading and
            // stop it.
            self->loading_ = loading;
        }
        // Called without the lock, because a protocol may report from within startLoading() and
        // each report takes the mutex.
        loading->start();
    });
}

void SessionTask::loadingReceivedResponse(std::uint64_t generation, const HttpResponse& response)
{
    std::unique_lock lock(mutex_);
    if (state_ != State::Running || generation != generation_)
        return;
    response_ = response;
    // With a completion handler the response is only kept for the final result; the delegate is
    // not told of it.
    if (completion_)
        return;
    auto delegate = session_->delegate();
    if (!delegate)
        return;
    // Posted with the lock still held, so this callback is queued ahead of the completion, which
    // needs the lock first.
    session_->delegateQueue()->post([self = shared_from_this(), delegate, response] {
        // The answer callback holds the task weakly, so a delegate may keep it without keeping the
        // task alive. Loading does not wait for the answer; only Cancel has an effect.
        delegate->didReceiveResponse(*self->session_, *self, response, [weak = self->weak_from_this()](auto disposition) {
            if (auto task = weak.lock(); task && disposition == ResponseDisposition::Cancel)
                task->cancel();
        });
    });
}

void SessionTask::loadingReceivedData(std::uint64_t generation, const tessik::Bytes& data)
{
    std::unique_lock lock(mutex_);
    if (state_ != State::Running || generation != generation_)
        return;
    // Pieces are gathered for the handler's single result; otherwise each goes to the delegate as
    // it arrives.
    if (completion_) {
        data_.insert(data_.end(), data.begin(), data.end());
        return;
    }
    if (auto delegate = session_->delegate()) {
        session_->delegateQueue()->post([self = shared_from_this(), delegate, data] {
            delegate->didReceiveData(*self->session_, *self, data);
        });
    }
}

void SessionTask::loadingFinished(std::uint64_t generation)
{
    std::unique_lock lock(mutex_);
    if (state_ != State::Running || generation != generation_)
        return;
    complete(lock, std::nullopt);
}

void SessionTask::loadingFailed(std::uint64_t generation, const UrlError& error)
{
    std::unique_lock lock(mutex_);
    if (state_ != State::Running || generation != generation_)
        return;
    complete(lock, error);
}

void SessionTask::loadingRedirected(std::uint64_t generation, UrlRequest request, const HttpResponse& response)
{
    std::unique_lock lock(mutex_);
    if (state_ != State::Running || generation != generation_)
        return;
    // Counts over the whole task: kMaxRedirects redirects pass and the next one fails.
    if (++redirects_ > kMaxRedirects) {
        complete(lock, UrlError::loading(UrlError::TooManyRedirects));
        return;
    }
    auto delegate = session_->delegate();
    // followRedirect() takes the same mutex, which is not recursive. Without a delegate the
    // redirect is followed unasked.
    lock.unlock();
    if (!delegate) {
        followRedirect(generation, std::move(request));
        return;
    }
    session_->delegateQueue()->post([self = shared_from_this(), delegate, generation, request = std::move(request), response] {
        delegate->willPerformRedirection(*self->session_, *self, response, request,
            [self, generation](std::optional<UrlRequest> next) { self->followRedirect(generation, std::move(next)); });
    });
}

// Continues with the request the delegate chose, or stays with the redirect answer when there is
// none. An answer that arrives after the task completed or moved on is ignored.
void SessionTask::followRedirect(std::uint64_t generation, std::optional<UrlRequest> request)
{
    std::unique_lock lock(mutex_);
    if (state_ != State::Running || generation != generation_)
        return;
    auto previous = loading_;
    if (!request) {
        lock.unlock();
        // The generation stays as it is, so the reports of the kept answer are still accepted.
        if (previous)
            loadingQueue().post([previous] { previous->declineRedirect(); });
        return;
    }
    loading_.reset();
    currentRequest_ = *request;
    // Whatever was received belongs to the redirecting attempt and must not mix with the next
    // one's result.
    response_.reset();
    data_.clear();
    lock.unlock();
    if (previous)
        loadingQueue().post([previous] { previous->stop(); });
    startLoading(std::move(*request));
}

// Expects the lock held and the task not yet completed, and returns with the lock released.
// Changing the state and generation first shuts out reports still on their way.
void SessionTask::complete(std::unique_lock<std::mutex>& lock, std::optional<UrlError> error)
{
    state_ = State::Completed;
    ++generation_;
    auto loading = std::exchange(loading_, nullptr);
    // On failure the gathered data is dropped, while a response already received stays in the
    // result.
    TaskResult result {response_, error ? tessik::Bytes {} : std::move(data_), error};
    auto completion = std::exchange(completion_, nullptr);
    lock.unlock();

    auto self = shared_from_this();
    if (loading)
        loadingQueue().post([loading] { loading->stop(); });
    // Fetched before taskCompleted(), which may make an invalidated session release its delegate;
    // the queued work holds its own reference for didComplete().
    auto delegate = session_->delegate();
    session_->delegateQueue()->post([self, delegate, completion = std::move(completion), result = std::move(result)] {
        if (completion)
            completion(result);
        if (delegate)
            delegate->didComplete(*self->session_, *self, result.error);
    });
    session_->taskCompleted(self);
}

}  // namespace simkit::net
