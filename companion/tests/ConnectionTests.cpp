/*
 * Tests CompanionConnection over real loopback sockets, without a fake transport. The fixture
 * connects two sockets; a test moves one or both into connections, or keeps the right one raw to
 * write bytes by hand. Nothing is received until the io_context runs, which happens only inside
 * runUntil, so a test first arranges its sends and then waits through receiveAll or runUntil. The
 * cases cover order and wholeness of frames, frames that cannot be decoded, size limits on both
 * sides, the peer closing and the socket options.
 */
#include "companion/CompanionConnection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace tessik::companion {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Two connected loopback sockets: `left` speaks through a CompanionConnection, `right`
// is either another connection or a raw socket for writing hand-made bytes.
class LoopbackPair : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, so tests can run side by side. The blocking connect
    // can finish before accept is called because the acceptor is already listening, and so one
    // thread is enough for both ends.
    void SetUp() override {
        tcp::acceptor acceptor(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        tcp::socket client(io_);
        client.connect(acceptor.local_endpoint());
        tcp::socket server = acceptor.accept();
        left_ = std::move(server);
        right_ = std::move(client);
    }

    // Runs the loop until `done` holds (or a generous bound passes, failing the test).
    template <typename Predicate>
    void runUntil(Predicate done) {
        // The bound only matters when something hangs; a passing test leaves as soon as done()
        // holds.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            // An io_context that ran out of work is stopped, and run_for would then return at once
            // without doing anything. restart() clears that state before each slice.
            io_.restart();
            // Short slices let done() be asked again every 20 ms, even when it depends on other
            // threads and not on the loop.
            io_.run_for(std::chrono::milliseconds(20));
        }
        // A failed ASSERT leaves only this helper, not the test that called it. That is why the
        // tests check outcomes.size() again before they index into it.
        ASSERT_TRUE(done());
    }

    // Receives until `count` outcomes have arrived or the stream ends.
    std::vector<Received> receiveAll(const std::shared_ptr<CompanionConnection>& connection, std::size_t count) {
        std::vector<Received> outcomes;
        std::function<void(Received)> next = [&](Received received) {
            // Read before received is moved away on the next line. An undecodable frame keeps the
            // stream going; every other status without a message ends it.
            bool more = received.status == Received::Status::Message || received.status == Received::Status::Undecodable;
            outcomes.push_back(std::move(received));
            // Only one receive is pending at a time: the next one is asked for from the callback
            // of the last.
            if (more && outcomes.size() < count) connection->receive(next);
        };
        connection->receive(next);
        // The second half stops the wait early when the stream ends before count outcomes came in;
        // without it such a test would sit out the full ten seconds.
        runUntil([&] {
            return outcomes.size() >= count ||
                   (!outcomes.empty() && !outcomes.back().hasMessage() &&
                    outcomes.back().status != Received::Status::Undecodable);
        });
        return outcomes;
    }

    // Works only while right_ still holds its socket, so not after a test has moved it into a
    // connection.
    void writeRaw(std::string_view bytes) { asio::write(*right_, asio::buffer(bytes.data(), bytes.size())); }

    // Declared before the sockets so that it is destroyed after them, as they refer to it.
    asio::io_context io_;
    std::optional<tcp::socket> left_;
    std::optional<tcp::socket> right_;
};

CompanionMessage logMessage(std::string text) {
    return {CompanionMessageType::eventLog, bytesFromString(text), Date::now(), std::nullopt};
}

TEST_F(LoopbackPair, EnvelopesArriveWholeAndInOrder) {
    auto sender = CompanionConnection::create(std::move(*right_), ConnectionOptions::probe());
    auto receiver = CompanionConnection::create(std::move(*left_), ConnectionOptions::shared());
    // A tiny text, one of 200,000 bytes and another tiny one: the long frame in the middle would
    // push the last one out of place if its end were misjudged.
    std::vector<std::string> sent{"{}", std::string(200'000, 'x'), "{\"last\":true}"};
    int completed = 0;
    for (const auto& text : sent)
        sender->send(logMessage(text), [&](const Result<void>& result) { completed += result.ok(); });
    auto outcomes = receiveAll(receiver, sent.size());
    ASSERT_EQ(outcomes.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_TRUE(outcomes[i].hasMessage()) << outcomes[i].detail;
        EXPECT_EQ(stringFromBytes(outcomes[i].message->payload), sent[i]);
    }
    EXPECT_EQ(completed, 3);
}

// A frame is written at once by the thread that sends it, unless one is queued: what the
// socket does not take (here frames larger than its buffer) goes out from the loop, and
// frames from threads sending at once never interleave.
TEST_F(LoopbackPair, FramesSentFromManyThreadsAtOnceArriveWholeAndInEachThreadsOrder) {
    auto sender = CompanionConnection::create(std::move(*right_), ConnectionOptions::probe());
    auto receiver = CompanionConnection::create(std::move(*left_), ConnectionOptions::shared());
    constexpr int kThreads = 4;
    constexpr int kEach = 20;
    // Atomic because the sends come from several threads, while the main thread reads the count in
    // runUntil.
    std::atomic<int> completed{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Every fifth frame is too big for the socket to take at once.
                std::string text = fmt::format("{} {} ", t, i) + std::string(i % 5 == 0 ? 3'000'000 : 10, 'x');
                sender->send(logMessage(text), [&](const Result<void>& result) { completed += result.ok(); });
            }
        });
    }
    // Receiving has to start before the join. The threads send 16 frames of 3,000,000 bytes
    // between them, and what the socket does not take is written by the loop, which runs only in
    // here.
    auto outcomes = receiveAll(receiver, kThreads * kEach);
    for (auto& thread : senders) thread.join();
    // The last frame can arrive before its completion has been reported, so the count needs a wait
    // of its own.
    runUntil([&] { return completed == kThreads * kEach; });
    ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.hasMessage());
        auto text = stringFromBytes(outcome.message->payload);
        int thread = 0, index = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%d %d", &thread, &index), 2);
        // Order is promised only within one thread, so each thread has its own expected index and
        // the threads may mix freely.
        EXPECT_EQ(index, next[thread]++) << "thread " << thread;
        // A lost or foreign piece would change the length. Thread 0 with index 5 has the prefix "0
        // 5 " of four characters, so 3,000,004 bytes are expected.
        EXPECT_EQ(text.size(), fmt::format("{} {} ", thread, index).size() + (index % 5 == 0 ? 3'000'000 : 10));
    }
}

TEST_F(LoopbackPair, UndecodableFrameIsSkippedAndTheNextOneArrives) {
    auto receiver = CompanionConnection::create(std::move(*left_), ConnectionOptions::shared());
    auto good = logMessage("{}").encode(KindSet::Shared);
    writeRaw(*encodeFrame("not an envelope"));
    writeRaw(*encodeFrame(R"({"type":"response.tap","payload":"","timestamp":0})"));  // probe-only kind
    // Four frames are written but three outcomes expected: the frame with an empty body is passed
    // over without being reported at all.
    writeRaw(*encodeFrame(""));
    writeRaw(*encodeFrame(*good));
    auto outcomes = receiveAll(receiver, 3);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].status, Received::Status::Undecodable);
    EXPECT_EQ(outcomes[1].status, Received::Status::Undecodable);
    EXPECT_TRUE(outcomes[2].hasMessage());
}

TEST_F(LoopbackPair, OversizedHeaderClosesTheConnection) {
    auto options = ConnectionOptions::shared();
    options.maxReceivedBodySize = 1024;
    auto receiver = CompanionConnection::create(std::move(*left_), options);
    // The length is given because the text starts with zero bytes, at which a plain C string would
    // end. The header reads 0x401, or 1025, one more than the limit of 1024. No body follows, so
    // the header alone must lead to the refusal.
    writeRaw(std::string("\x00\x00\x04\x01", 4));
    auto outcomes = receiveAll(receiver, 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, Received::Status::ProtocolError);
    EXPECT_FALSE(receiver->isOpen());
}

TEST_F(LoopbackPair, DefaultLimitRefusesAHeaderOverFiftyMillionBytes) {
    auto receiver = CompanionConnection::create(std::move(*left_), ConnectionOptions::shared());
    writeRaw(std::string("\x02\xFA\xF0\x81", 4));  // 50,000,001
    auto outcomes = receiveAll(receiver, 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, Received::Status::ProtocolError);
}

// Safe form: the probe reads a client's command with a limit far below the full sync it
// sends (a 48 MB command stalled the app under test); the sync keeps the whole frame.
TEST_F(LoopbackPair, SafeFormTheProbeSideReadsCommandsFarSmallerThanTheSyncItSends) {
    auto probeSide = ConnectionOptions::probe();
    // The two limits are separate: one bounds what this side accepts, the other what it may send.
    EXPECT_EQ(probeSide.maxReceivedBodySize, kMaxCommandBodySize);
    EXPECT_EQ(probeSide.maxFrameBodySize, kMaxFrameBodySize);
    auto receiver = CompanionConnection::create(std::move(*left_), probeSide);
    // 0x400001 is 4,194,305. The explicit length is needed here too because of the zero bytes.
    writeRaw(std::string("\x00\x40\x00\x01", 4));  // 4 MiB and one byte
    auto outcomes = receiveAll(receiver, 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, Received::Status::ProtocolError);
    EXPECT_FALSE(receiver->isOpen());
}

TEST_F(LoopbackPair, PeerClosingEndsTheStream) {
    auto receiver = CompanionConnection::create(std::move(*left_), ConnectionOptions::shared());
    // Closed between frames with nothing half sent, so the end counts as Closed and not as a
    // ProtocolError.
    right_->close();
    auto outcomes = receiveAll(receiver, 1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].status, Received::Status::Closed);
}

TEST_F(LoopbackPair, SendsThatCannotBeFramedFailAndWriteNothing) {
    auto options = ConnectionOptions::shared();
    options.maxFrameBodySize = 100;
    auto sender = CompanionConnection::create(std::move(*right_), options);
    auto receiver = CompanionConnection::create(std::move(*left_), ConnectionOptions::shared());
    std::vector<std::string> errors;
    // Collects one entry per send, so the comparison below also checks that the outcomes are
    // reported in the order of the calls.
    auto record = [&](const Result<void>& result) { errors.push_back(result.ok() ? "ok" : result.error().code); };
    sender->send(logMessage(std::string(200, 'x')), record);                  // over the limit
    sender->send(CompanionMessage::empty(CompanionMessageType::commandTap), record);  // not a kind of this end
    sender->send(logMessage("{}"), record);
    auto outcomes = receiveAll(receiver, 1);
    // Receiving the good envelope does not prove that its own completion has run yet, hence the
    // second wait.
    runUntil([&] { return errors.size() == 3; });
    EXPECT_EQ(errors, (std::vector<std::string>{"oversized", "encode", "ok"}));
    // Only the good envelope reached the wire.
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].hasMessage());
    EXPECT_EQ(stringFromBytes(outcomes[0].message->payload), "{}");
}

// Reads the options back from the live sockets: no_delay is checked on the shared side, keep-alive
// and its idle time on the probe side.
TEST_F(LoopbackPair, EachSideSetsItsSocketOptions) {
    auto shared = CompanionConnection::create(std::move(*left_), ConnectionOptions::shared());
    auto probe = CompanionConnection::create(std::move(*right_), ConnectionOptions::probe());
    tcp::no_delay noDelay;
    shared->socket().get_option(noDelay);
    EXPECT_TRUE(noDelay.value());
    asio::socket_base::keep_alive keepAlive;
    probe->socket().get_option(keepAlive);
    EXPECT_TRUE(keepAlive.value());
    int idle = 0;
    socklen_t size = sizeof idle;
    // Asio has no option type of its own for the idle time, so it is read from the native socket.
    // TCP_KEEPIDLE is in seconds: the first keep-alive goes out after 5 seconds of silence.
    ASSERT_EQ(::getsockopt(probe->socket().native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size), 0);
    EXPECT_EQ(idle, 5);
}

}  // namespace
}  // namespace tessik::companion
