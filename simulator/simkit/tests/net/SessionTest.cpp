/*
 * Runs whole requests through URL sessions against small loopback HTTP servers and checks both
 * ends: what the client gets and what the server saw. A server is built from a handler that
 * returns a normal reply, raw wire text or a stall; runTask gives the outcome, and a recording
 * delegate is used where callbacks matter. Custom protocol classes answer in place of the network
 * or forward to it. Registered classes and the shared method table are process-wide, so the tests
 * that use them unregister the class or exchange the bodies back before checking results.
 */
#include "LoopbackServer.h"
#include "SessionTesting.h"

#include "simkit/HookPoints.h"
#include "simkit/MethodTable.h"
#include "simkit/net/Session.h"
#include "simkit/net/UrlProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace simkit::net {
namespace {

using testing::LoopbackServer;
using testing::runTask;
using namespace std::chrono_literals;

// Both helpers copy byte for byte, with no change of encoding.
std::string text(const tessik::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }
tessik::Bytes bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Builds a request from a text address. Text that doesn't parse fails the test, but a request with
// an empty Url is still returned, so the caller runs on.
UrlRequest requestFor(const std::string& text)
{
    auto url = Url::parse(text);
    EXPECT_TRUE(url) << text;
    return UrlRequest(url.value_or(Url {}));
}

// Makes a new session with default settings and no delegate on each call, so that cases don't
// share one.
std::shared_ptr<Session> plainSession()
{
    return Session::create(*SessionConfiguration::create(SessionConfiguration::Kind::Default));
}

// Sends the request's body back and names its method in X-Method, so a test can read from the
// response what reached the server.
LoopbackServer::Reply echo(const LoopbackServer::Request& request)
{
    return {200, {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Method", std::string(request.method_string())}},
        request.body()};
}

TEST(SessionTest, GetReadsStatusHeadersAndBody)
{
    LoopbackServer server([](const auto&) {
        return LoopbackServer::Reply {201, {{"Content-Type", "Application/JSON; charset=utf-8"}}, R"({"ok":true})"};
    });
    auto configuration = SessionConfiguration::create(SessionConfiguration::Kind::Default);
    configuration->setHttpAdditionalHeaders({{"X-Client", "session"}, {"Accept", "text/plain"}});
    auto session = Session::create(*configuration);

    auto request = requestFor(server.url("/items?page=2"));
    request.headers().set("Accept", "application/json");
    auto result = runTask(session, request);

    ASSERT_FALSE(result.error) << result.error->localizedDescription;
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode(), 201);
    // The server sent "Application/JSON; charset=utf-8"; the type is reported in lower case and
    // without its parameter.
    EXPECT_EQ(result.response->mimeType(), "application/json");
    EXPECT_EQ(result.response->url().absoluteString(), server.url("/items?page=2"));
    EXPECT_EQ(text(result.data), R"({"ok":true})");

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method_string(), "GET");
    EXPECT_EQ(seen[0].target(), "/items?page=2");
    EXPECT_EQ(seen[0]["X-Client"], "session");
    EXPECT_EQ(seen[0]["Accept"], "application/json");  // the request's own field wins
}

TEST(SessionTest, PostAndUploadSendTheirBodies)
{
    LoopbackServer server(echo);
    auto session = plainSession();

    auto post = requestFor(server.url("/orders"));
    post.setMethod("POST");
    post.headers().set("Content-Type", "application/json");
    post.setBody(bytes(R"({"sku":"A1","qty":2})"));
    auto posted = runTask(session, post);
    ASSERT_FALSE(posted.error);
    EXPECT_EQ(posted.response->headers().value("x-method"), "POST");
    EXPECT_EQ(text(posted.data), R"({"sku":"A1","qty":2})");

    auto upload = requestFor(server.url("/upload"));
    upload.setMethod("PUT");
    std::string photo(100000, 'p');
    // The body is passed beside the request here instead of being set on it. As echo returns it,
    // its 100000 bytes are checked in both directions.
    auto uploaded = runTask(session, upload, bytes(photo));
    ASSERT_FALSE(uploaded.error);
    EXPECT_EQ(uploaded.data.size(), photo.size());

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // The JSON text is 20 bytes long. The test doesn't set this field, so the length comes from
    // the session.
    EXPECT_EQ(seen[0]["Content-Length"], "20");
    EXPECT_EQ(seen[1].method_string(), "PUT");
    EXPECT_EQ(seen[1].body(), photo);
}

TEST(SessionTest, ReadsEveryBodyFraming)
{
    struct Case {
        const char* name;
        std::string wire;
        std::string body;
    };
    // The wire texts mark the end of the body in different ways. Chunk sizes are hexadecimal: 4
    // takes "Wiki", 5 takes "pedia", and E takes 14 bytes, including the two line breaks before
    // "chunks."; size 0 ends the body. An extension after a size and a trailer field after the
    // last chunk don't belong to the body.
    const Case kCases[] = {
        {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\n\r\n",
            "Wikipedia in\r\n\r\nchunks."},
        {"chunked with extension and trailer",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;note=x\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n", "abc"},
        {"until close", "HTTP/1.0 200 OK\r\n\r\nthe rest", "the rest"},
        {"empty", "HTTP/1.1 204 No Content\r\n\r\n", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The handler refers to c, which stays valid because the server lives only for this pass
        // of the loop.
        LoopbackServer server([&](const auto&) { return LoopbackServer::Reply {.raw = c.wire}; });
        auto result = runTask(plainSession(), requestFor(server.url("/")));
        ASSERT_FALSE(result.error) << result.error->localizedDescription;
        EXPECT_EQ(text(result.data), c.body);
    }
}

TEST(SessionTest, FailuresArriveAsErrors)
{
    // Announces 50 bytes but sends 11, so the body is still incomplete when the answer ends.
    LoopbackServer cut([](const auto&) {
        return LoopbackServer::Reply {.raw = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nonly a part"};
    });
    LoopbackServer garbage([](const auto&) { return LoopbackServer::Reply {.raw = "this is not HTTP\r\n\r\n"}; });
    LoopbackServer silent([](const auto&) { return LoopbackServer::Reply {.stall = true}; });
    std::string closedPort;
    {
        // This server is destroyed at the end of the block. Only its address is kept, so the case
        // finds a port on which it no longer listens.
        LoopbackServer gone([](const auto&) { return LoopbackServer::Reply {}; });
        closedPort = gone.url("/");
    }

    auto quick = SessionConfiguration::create(SessionConfiguration::Kind::Default);
    // Keeps the stalled case short; the default interval is 60 seconds.
    quick->setTimeoutIntervalForRequest(0.2);
    struct Case {
        const char* name;
        std::string url;
        int code;
    };
    const Case kCases[] = {
        {"body cut short", cut.url("/"), UrlError::NetworkConnectionLost},
        {"not an HTTP answer", garbage.url("/"), UrlError::BadServerResponse},
        {"no answer in time", silent.url("/"), UrlError::TimedOut},
        {"nobody listening", closedPort, UrlError::CannotConnectToHost},
        {"not http", "ftp://127.0.0.1/file", UrlError::UnsupportedUrl},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto result = runTask(Session::create(*quick), requestFor(c.url));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, c.code);
        EXPECT_EQ(result.error->domain, UrlError::kDomain);
        EXPECT_EQ(*result.error, UrlError::loading(static_cast<UrlError::Code>(c.code)));
        // A failed task hands over no data, even where some had arrived, as the 11 bytes of the
        // cut body.
        EXPECT_TRUE(result.data.empty());
    }
}

TEST(SessionTest, FollowsRedirectsAndChangesTheMethodWhereHttpSays)
{
    struct Case {
        unsigned status;
        const char* method;
        const char* methodAtTarget;
        bool bodyAtTarget;
    };
    // 301 and 302 turn a POST into a GET without a body, but 302 leaves a PUT as it is. 303 turns
    // the PUT into a GET, while 307 and 308 keep both method and body.
    const Case kCases[] = {
        {301, "POST", "GET", false},
        {302, "POST", "GET", false},
        {302, "PUT", "PUT", true},
        {303, "PUT", "GET", false},
        {307, "POST", "POST", true},
        {308, "POST", "POST", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
        LoopbackServer server([&](const LoopbackServer::Request& request) {
            // The Location is relative to the request's path: from /old/place, "../new/place?x=1"
            // goes up out of /old/ and gives /new/place?x=1.
            if (request.target() == "/old/place")
                return LoopbackServer::Reply {c.status, {{"Location", "../new/place?x=1"}}, "moved"};
            return echo(request);
        });
        auto request = requestFor(server.url("/old/place"));
        request.setMethod(c.method);
        request.setBody(bytes("payload"));

        auto result = runTask(plainSession(), request);
        ASSERT_FALSE(result.error);
        EXPECT_EQ(result.response->statusCode(), 200);
        EXPECT_EQ(result.response->url().absoluteString(), server.url("/new/place?x=1"));
        EXPECT_EQ(result.response->headers().value("X-Method"), c.methodAtTarget);
        EXPECT_EQ(text(result.data), c.bodyAtTarget ? "payload" : "");
        // One request for the old place and one for the new.
        EXPECT_EQ(server.requests().size(), 2u);
    }
}

// Notes the status of each redirect it is asked about, then follows or declines it, as chosen at
// construction. The decision goes through the completion: a request means go on with it, nullopt
// means stop here.
class RedirectPolicy : public SessionDelegate {
public:
    explicit RedirectPolicy(bool follow) : follow_(follow) {}
    void willPerformRedirection(Session&, SessionTask&, const HttpResponse& response, UrlRequest newRequest,
        std::function<void(std::optional<UrlRequest>)> completion) override
    {
        seen.push_back(response.statusCode());
        completion(follow_ ? std::optional(std::move(newRequest)) : std::nullopt);
    }
    std::vector<int> seen;

private:
    bool follow_;
};

TEST(SessionTest, ADeclinedRedirectAnswersWithTheRedirectItself)
{
    LoopbackServer server([](const LoopbackServer::Request& request) {
        if (request.target() == "/start")
            return LoopbackServer::Reply {302, {{"Location", "/target"}}, "see target"};
        return LoopbackServer::Reply {200, {}, "target"};
    });
    auto policy = std::make_shared<RedirectPolicy>(false);
    auto session = Session::create(*SessionConfiguration::create(SessionConfiguration::Kind::Default), policy);

    auto result = runTask(session, requestFor(server.url("/start")));
    ASSERT_FALSE(result.error);
    // The declined 302 becomes the final response, with its own body, and /target is never
    // requested.
    EXPECT_EQ(result.response->statusCode(), 302);
    EXPECT_EQ(text(result.data), "see target");
    EXPECT_EQ(policy->seen, std::vector<int> {302});
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(SessionTest, ARedirectLoopEndsWithAnError)
{
    LoopbackServer server([](const auto&) { return LoopbackServer::Reply {302, {{"Location", "/again"}}, ""}; });
    // Each answer points back to the same path, so only a limit on the number of redirects can end
    // this task.
    auto result = runTask(plainSession(), requestFor(server.url("/again")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, UrlError::TooManyRedirects);
}

// Answers every http request itself, as a test double of the network would.
class CannedProtocol : public UrlProtocol {
public:
    using UrlProtocol::UrlProtocol;
    // The url is optional, so it is tested before its scheme is read.
    static bool canInit(const UrlRequest& request) { return request.url() && request.url()->scheme() == "http"; }
    void startLoading() override
    {
        auto response = HttpResponse::create(*request().url(), 418, "HTTP/1.1", {{"Content-Type", "text/plain"}});
        // Reports in the order of a real load: the response, the data, then the end. The data
        // comes in two pieces that the task joins, so an upload of "uploaded" gives "canned
        // uploaded".
        client()->didReceiveResponse(*this, *response, CacheStoragePolicy::NotAllowed);
        client()->didLoadData(*this, bytes("canned "));
        // The body given to the task beside the request is found here too, not only one set with
        // setBody.
        client()->didLoadData(*this, request().bodyBytes());
        client()->didFinishLoading(*this);
    }
    // Nothing is left to stop, as startLoading has reported everything when it returns.
    void stopLoading() override {}
};

TEST(SessionTest, AConfiguredProtocolClassAnswersInsteadOfTheNetwork)
{
    LoopbackServer server(echo);
    auto configuration = SessionConfiguration::create(SessionConfiguration::Kind::Ephemeral);
    // The class is set on this configuration and not registered for the process, so no
    // unregistering is needed afterwards.
    configuration->setProtocolClasses(ProtocolClassList {UrlProtocolClassOf<CannedProtocol>::make("CannedProtocol")});
    auto session = Session::create(*configuration);

    auto request = requestFor(server.url("/anything"));
    request.setMethod("POST");
    auto result = runTask(session, request, bytes("uploaded"));
    ASSERT_FALSE(result.error);
    EXPECT_EQ(result.response->statusCode(), 418);
    EXPECT_EQ(text(result.data), "canned uploaded");
    // The request named the server's address, but the class answered before anything was sent
    // there.
    EXPECT_TRUE(server.requests().empty());

    // A scheme the class does not take goes past it.
    auto other = runTask(session, requestFor("ftp://127.0.0.1/x"));
    ASSERT_TRUE(other.error);
    EXPECT_EQ(other.error->code, UrlError::UnsupportedUrl);
}

// Reports every request as redirected elsewhere and then reports nothing more, as a
// protocol that lets the next hop be loaded on its own does.
class RedirectingProtocol : public UrlProtocol {
public:
    using UrlProtocol::UrlProtocol;
    // Static because the protocol object is made from its class and the test has no handle on it;
    // atomic because the loading may happen on another thread than the test's.
    static inline std::atomic<double> seenTimeout {0};
    // Takes /moved only, so the redirect's target goes past this class to the server.
    static bool canInit(const UrlRequest& request) { return request.url()->path() == "/moved"; }
    void startLoading() override
    {
        // The value -1 stands for a missing configuration and can't be confused with the 12.5 that
        // the test sets.
        seenTimeout = sessionConfiguration() ? sessionConfiguration()->timeoutIntervalForRequest() : -1;
        auto response = HttpResponse::create(*request().url(), 301, "HTTP/1.1", {{"Location", "/target"}});
        auto next = request();
        next.setUrl(request().url()->resolve("/target"));
        client()->wasRedirected(*this, next, *response);
    }
    void stopLoading() override {}
};

TEST(SessionTest, AProtocolSeesItsSessionsConfigurationAndADeclinedRedirectItReportedIsTheAnswer)
{
    LoopbackServer server([](const auto&) { return LoopbackServer::Reply {200, {}, "target"}; });
    auto configuration = SessionConfiguration::create(SessionConfiguration::Kind::Default);
    configuration->setTimeoutIntervalForRequest(12.5);
    configuration->setProtocolClasses(ProtocolClassList {UrlProtocolClassOf<RedirectingProtocol>::make("Redirecting")});

    for (bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        auto policy = std::make_shared<RedirectPolicy>(follow);
        auto result = runTask(Session::create(*configuration, policy), requestFor(server.url("/moved")));
        ASSERT_FALSE(result.error);
        // When followed, /target is loaded from the server and gives 200 with its body. When
        // declined, the 301 reported by the protocol is the answer, and its body is empty because
        // no data was reported with it.
        EXPECT_EQ(result.response->statusCode(), follow ? 200 : 301);
        EXPECT_EQ(text(result.data), follow ? "target" : "");
        EXPECT_EQ(RedirectingProtocol::seenTimeout, 12.5);
    }
}

// Forwards each request over its own private session, marking what it sends so that it
// never takes its own traffic again; redirects are reported to the client.
class ForwardingProtocol : public UrlProtocol, public SessionDelegate, public std::enable_shared_from_this<ForwardingProtocol> {
public:
    static constexpr char kHandled[] = "test.forwarding.handled";
    static inline std::atomic<int> taken {0};

    using UrlProtocol::UrlProtocol;
    static bool canInit(const UrlRequest& request) { return !request.property(kHandled); }

    void startLoading() override
    {
        ++taken;
        // The marker is set on a copy before the inner session gets the request, so the request it
        // sends is one that canInit refuses.
        auto marked = request();
        marked.setProperty(kHandled, true);
        // The object must already be owned by a shared_ptr for shared_from_this to work. It and
        // the inner session then hold each other, until stopLoading invalidates the session and
        // makes it let go of its delegate.
        session_ = Session::create(*SessionConfiguration::create(SessionConfiguration::Kind::Default), shared_from_this());
        session_->dataTask(marked)->resume();
    }
    void stopLoading() override
    {
        // The session is null if loading was never started.
        if (session_)
            session_->invalidateAndCancel();
    }

    void didReceiveResponse(Session&, SessionTask&, const HttpResponse& response,
        std::function<void(ResponseDisposition)> completion) override
    {
        // Passed on before the completion lets the load continue, so the outer client has the
        // response ahead of the data.
        client()->didReceiveResponse(*this, response, CacheStoragePolicy::NotAllowed);
        completion(ResponseDisposition::Allow);
    }
    void didReceiveData(Session&, SessionTask&, const tessik::Bytes& data) override { client()->didLoadData(*this, data); }
    void willPerformRedirection(Session&, SessionTask&, const HttpResponse& response, UrlRequest newRequest,
        std::function<void(std::optional<UrlRequest>)> completion) override
    {
        // The outer session goes on with the reported request. Its marker keeps canInit from
        // taking it a second time, which would bring the count to 2.
        newRequest.setProperty(kHandled, true);
        client()->wasRedirected(*this, newRequest, response);
        completion(newRequest);
    }
    void didComplete(Session&, SessionTask&, const std::optional<UrlError>& error) override
    {
        // The outer load gets exactly one ending from this call, either the failure or the finish.
        if (error)
            client()->didFail(*this, *error);
        else
            client()->didFinishLoading(*this);
    }

private:
    std::shared_ptr<Session> session_;
};

TEST(SessionTest, ARegisteredProtocolSeesSharedSessionTrafficAndItsMarkersTravelWithRedirects)
{
    auto forwarding = UrlProtocolClassOf<ForwardingProtocol>::make("Forwarding");
    LoopbackServer server([](const LoopbackServer::Request& request) {
        if (request.target() == "/short")
            return LoopbackServer::Reply {302, {{"Location", "/long"}}, ""};
        return echo(request);
    });
    // The count is static and would otherwise carry over if the test ran again in the same
    // process.
    ForwardingProtocol::taken = 0;
    UrlProtocolClass::registerClass(forwarding);

    auto request = requestFor(server.url("/short"));
    request.setMethod("PUT");
    request.setBody(bytes("data"));
    auto result = runTask(Session::shared(), request);
    // Done before the assertions, because a failed ASSERT returns from the test and would leave
    // the class registered for later ones.
    UrlProtocolClass::unregisterClass(forwarding);

    ASSERT_FALSE(result.error) << result.error->localizedDescription;
    EXPECT_EQ(result.response->url().absoluteString(), server.url("/long"));
    EXPECT_EQ(text(result.data), "data");
    // The first load was taken; the redirect carried the marker and was loaded directly.
    EXPECT_EQ(ForwardingProtocol::taken, 1);

    // Sessions of their own configuration do not consult registered classes.
    auto plain = runTask(plainSession(), requestFor(server.url("/long")));
    ASSERT_FALSE(plain.error);
    EXPECT_EQ(ForwardingProtocol::taken, 1);
}

// Writes the callbacks down as text in the order they come and fulfils a promise at the end. A
// promise can be set only once, so a recorder serves a single task.
class Recorder : public SessionDelegate {
public:
    void didReceiveResponse(Session&, SessionTask&, const HttpResponse& response,
        std::function<void(ResponseDisposition)> completion) override
    {
        events.push_back("response " + std::to_string(response.statusCode()));
        completion(ResponseDisposition::Allow);
    }
    void didReceiveData(Session&, SessionTask&, const tessik::Bytes& data) override { events.push_back("data " + text(data)); }
    void didComplete(Session&, SessionTask&, const std::optional<UrlError>& error) override
    {
        events.push_back(error ? "failed " + error->localizedDescription : "finished");
        // Must stay the last step: once the promise is set, the test's thread may read events, and
        // a later write would race with it.
        done.set_value();
    }
    std::vector<std::string> events;
    std::promise<void> done;
};

TEST(SessionTest, DelegateSeesResponseDataAndCompletionInOrderOnItsQueue)
{
    LoopbackServer server([](const auto&) { return LoopbackServer::Reply {200, {}, "body"}; });
    auto recorder = std::make_shared<Recorder>();
    auto queue = SerialQueue::create("test.delegate");
    auto session = Session::create(*SessionConfiguration::create(SessionConfiguration::Kind::Default), recorder, queue);

    session->dataTask(requestFor(server.url("/")))->resume();
    // The wait has a limit, so a completion that never comes fails the test instead of hanging it.
    ASSERT_EQ(recorder->done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(recorder->events, (std::vector<std::string> {"response 200", "data body", "finished"}));
}

TEST(SessionTest, CancellingAndInvalidatingEndTasksAndReleaseTheDelegate)
{
    LoopbackServer silent([](const auto&) { return LoopbackServer::Reply {.stall = true}; });
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> weakRecorder = recorder;
    auto session = Session::create(*SessionConfiguration::create(SessionConfiguration::Kind::Default), recorder);
    // The future has to be taken before the reset, after which the test has only a weak reference
    // and the session keeps the recorder alive.
    auto future = recorder->done.get_future();
    recorder.reset();

    auto task = session->dataTask(requestFor(silent.url("/")));
    task->resume();
    // The server never answers and the default timeout is 60 seconds, so only this call can end
    // the task within the 10 seconds allowed.
    session->invalidateAndCancel();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(task->state(), SessionTask::State::Completed);
    EXPECT_FALSE(session->delegate());

    // Tasks made after invalidation fail at once.
    auto late = runTask(session, requestFor(silent.url("/")));
    ASSERT_TRUE(late.error);
    EXPECT_EQ(late.error->code, UrlError::Cancelled);

    // The test's own references to session and task go first, as either could still lead to the
    // delegate.
    session.reset();
    task.reset();
    // Waits at most about a second, 100 times 10 ms, and stops as soon as the recorder is gone.
    for (int i = 0; i < 100 && !weakRecorder.expired(); ++i)
        std::this_thread::sleep_for(10ms);  // the delegate queue lets go of its last callback
    EXPECT_TRUE(weakRecorder.expired());
}

TEST(SessionTest, RequestsThatCouldSmuggleHeadersAreRefused)
{
    LoopbackServer server(echo);
    struct Case {
        const char* name;
        std::string method;
        std::string headerName;
        std::string headerValue;
    };
    // Written out unchanged, a line break would end the field early: the first value would add a
    // header X-Admin of its own. The method with a space would do the same to the request line,
    // ending it after /other and turning the real path into a header.
    const Case kCases[] = {
        {"line break in a value", "GET", "X-Note", "a\r\nX-Admin: 1"},
        {"bare line feed in a value", "GET", "X-Note", "a\nb"},
        {"space in a name", "GET", "X Note", "a"},
        {"method with a space", "GET /other HTTP/1.1\r\nX:", "X-Note", "a"},
        {"empty method", "", "X-Note", "a"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto request = requestFor(server.url("/"));
        request.setMethod(c.method);
        request.headers().set(c.headerName, c.headerValue);
        auto result = runTask(plainSession(), request);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, UrlError::BadUrl);
    }
    // The refusal comes before anything is sent, so the server has seen none of these requests.
    EXPECT_TRUE(server.requests().empty());
}

TEST(SessionTest, ASessionKeptOnlyByItsRunningTaskEndsCleanly)
{
    LoopbackServer server([](const auto&) { return LoopbackServer::Reply {200, {}, "ok"}; });
    std::promise<std::string> answer;
    {
        auto session = plainSession();
        session->dataTask(requestFor(server.url("/")), [&](const TaskResult& result) { answer.set_value(text(result.data)); })->resume();
        // Lets the running task finish instead of cancelling it. The local reference ends with
        // this block, perhaps before the answer is there, and from then on the task has to keep
        // the session alive.
        session->finishTasksAndInvalidate();
    }
    // The last reference goes away on the session's own delegate queue, after this handler.
    auto future = answer.get_future();
    // The handler has set the value by now, but the session may still be shutting down on its
    // queue.
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(future.get(), "ok");
}

TEST(SessionTest, ConfigurationFactoriesRunThroughTheMethodTable)
{
    using Factory = std::shared_ptr<SessionConfiguration>();
    auto& table = MethodTable::shared();
    const std::string hooked = "test_defaultSessionConfiguration";
    table.add<Factory>(hooks::kSessionConfigurationClass, hooked, [&] {
        // After the exchange this name reaches the toolkit's own factory.
        auto configuration = table.call<Factory>(hooks::kSessionConfigurationClass, hooked);
        configuration->setTimeoutIntervalForRequest(5);
        return configuration;
    });

    ASSERT_TRUE(table.exchange(hooks::kSessionConfigurationClass, hooks::kDefaultSessionConfiguration, hooked));
    // The default factory's name now runs the lambda above, which sets 5 seconds; the ephemeral
    // factory has its own entry and keeps 60.
    auto hookedDefault = SessionConfiguration::defaultConfiguration();
    auto ephemeral = SessionConfiguration::ephemeralConfiguration();
    // Exchanging the same two names again swaps the bodies back, which the last expectation
    // confirms with 60 instead of 5.
    ASSERT_TRUE(table.exchange(hooks::kSessionConfigurationClass, hooks::kDefaultSessionConfiguration, hooked));

    EXPECT_EQ(hookedDefault->kind(), SessionConfiguration::Kind::Default);
    EXPECT_EQ(hookedDefault->timeoutIntervalForRequest(), 5);
    EXPECT_EQ(ephemeral->kind(), SessionConfiguration::Kind::Ephemeral);
    EXPECT_EQ(ephemeral->timeoutIntervalForRequest(), 60);
    EXPECT_EQ(SessionConfiguration::defaultConfiguration()->timeoutIntervalForRequest(), 60);
}

}  // namespace
}  // namespace simkit::net
