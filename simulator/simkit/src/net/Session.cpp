/*
 * Creates tasks, tracks the running ones and supplies the delegate and protocol classes they use.
 * A task registers through taskStarted() and leaves through taskCompleted(). Invalidation refuses
 * new starts, and once the last running task is gone the session lets go of its delegate. Task
 * methods may call in here with their own lock held, so the session must not call a task while
 * holding its mutex.
 */
#include "simkit/net/Session.h"

#include "simkit/net/UrlProtocol.h"

namespace simkit::net {

std::shared_ptr<Session> Session::create(const SessionConfiguration& configuration,
    std::shared_ptr<SessionDelegate> delegate, std::shared_ptr<DelegateQueue> delegateQueue)
{
    return std::shared_ptr<Session>(new Session(configuration, std::move(delegate), std::move(delegateQueue), Lookup::Configuration));
}

std::shared_ptr<Session> Session::shared()
{
    // Never destroyed: tasks may still complete on other threads while the process exits.
    static auto* session = new std::shared_ptr<Session>(new Session(
        *SessionConfiguration::create(SessionConfiguration::Kind::Default), nullptr, nullptr,
        Lookup::ConfigurationAndRegistered));
    return *session;
}

// The configuration is copied, so later changes to the caller's object do not affect this session.
// Without a given queue the session gets a serial one of its own.
Session::Session(const SessionConfiguration& configuration, std::shared_ptr<SessionDelegate> delegate,
    std::shared_ptr<DelegateQueue> delegateQueue, Lookup lookup)
    : configuration_(std::make_shared<const SessionConfiguration>(configuration))
    , delegateQueue_(delegateQueue ? std::move(delegateQueue) : SerialQueue::create("simkit.session-delegate"))
    , lookup_(lookup)
    , delegate_(std::move(delegate))
{
}

std::shared_ptr<SessionDelegate> Session::delegate() const
{
    std::lock_guard lock(mutex_);
    return delegate_;
}

std::shared_ptr<SessionTask> Session::dataTask(UrlRequest request, CompletionHandler completion)
{
    return makeTask(std::move(request), std::move(completion));
}

std::shared_ptr<SessionTask> Session::uploadTask(UrlRequest request, tessik::Bytes body, CompletionHandler completion)
{
    // The body travels as a stream of the request; from here on an upload is an ordinary task.
    request.setBodyStream(std::move(body));
    return makeTask(std::move(request), std::move(completion));
}

std::shared_ptr<SessionTask> Session::makeTask(UrlRequest request, CompletionHandler completion)
{
    std::uint64_t identifier;
    {
        // Tasks may be created from several threads; the lock keeps identifiers unique within the
        // session.
        std::lock_guard lock(mutex_);
        identifier = nextIdentifier_++;
    }
    return std::shared_ptr<SessionTask>(new SessionTask(shared_from_this(), identifier, std::move(request), std::move(completion)));
}

// The configuration's classes come first and so take precedence, as the first match wins.
// Registered classes are added only for the shared session.
ProtocolClassList Session::protocolClassesToTry() const
{
    ProtocolClassList classes = configuration_->protocolClasses().value_or(ProtocolClassList {});
    if (lookup_ == Lookup::ConfigurationAndRegistered) {
        for (auto& registered : UrlProtocolClass::registeredClasses())
            classes.push_back(std::move(registered));
    }
    return classes;
}

// Returns false after invalidation; the task then completes as cancelled without loading anything.
bool Session::taskStarted(const std::shared_ptr<SessionTask>& task)
{
    std::lock_guard lock(mutex_);
    if (invalidated_)
        return false;
    running_.insert(task);
    return true;
}

void Session::taskCompleted(const std::shared_ptr<SessionTask>& task)
{
    std::lock_guard lock(mutex_);
    running_.erase(task);
    // The delegate often owns the session; letting go of it here ends that cycle.
    if (invalidated_ && running_.empty())
        delegate_.reset();
}

void Session::invalidateAndCancel()
{
    std::set<std::shared_ptr<SessionTask>> running;
    {
        std::lock_guard lock(mutex_);
        invalidated_ = true;
        // Works on a copy, because cancel() leads back to taskCompleted(), which takes the mutex
        // and erases from running_.
        running = running_;
    }
    for (const auto& task : running)
        task->cancel();
    std::lock_guard lock(mutex_);
    // Needed when no task was running, since taskCompleted() is then not called to release the
    // delegate.
    if (running_.empty())
        delegate_.reset();
}

// Running tasks carry on and keep their delegate; the last to complete releases it.
void Session::finishTasksAndInvalidate()
{
    std::lock_guard lock(mutex_);
    invalidated_ = true;
    if (running_.empty())
        delegate_.reset();
}

bool Session::isInvalidated() const
{
    std::lock_guard lock(mutex_);
    return invalidated_;
}

}  // namespace simkit::net
