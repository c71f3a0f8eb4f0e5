/*
 * Writes connection lines until the current second's allowance is spent, then only counts them by
 * kind. The first line starts a one-second timer; when it ends, the counts are logged and another
 * second starts, or the log goes idle if nothing was left out. The counters have no lock, so calls
 * must stay on the I/O thread.
 */
#include "server/ConnectionLog.h"

#include "ProbeLog.h"

namespace tessik::probe {

ConnectionLog::ConnectionLog(boost::asio::io_context& io, std::size_t linesPerSecond)
    : timer_(io), linesPerSecond_(linesPerSecond) {}

void ConnectionLog::received() { write(Kind::received, "[TessikProbe] New connection received"); }

void ConnectionLog::refused(std::string_view reason) {
    write(Kind::refused, "[TessikProbe] Refused a client: " + std::string(reason));
}

void ConnectionLog::acceptFailed(std::string_view reason) {
    write(Kind::other, "[TessikProbe] Could not take a connection now, trying again: " + std::string(reason));
}

void ConnectionLog::write(Kind kind, std::string line) {
    if (!secondUnderWay_) startSecond(0);
    if (written_ < linesPerSecond_) {
        ++written_;
        return logLine(line);
    }
    ++(kind == Kind::received ? receivedLeftOut_ : kind == Kind::refused ? refusedLeftOut_ : otherLeftOut_);
}

void ConnectionLog::endSecond() {
    secondUnderWay_ = false;
    if (receivedLeftOut_ + refusedLeftOut_ + otherLeftOut_ == 0) return;
    logLine("[TessikProbe] Lines left out in the last second: " + std::to_string(receivedLeftOut_) +
            " new connections, " + std::to_string(refusedLeftOut_) + " refused, " + std::to_string(otherLeftOut_) +
            " failed accepts");
    receivedLeftOut_ = refusedLeftOut_ = otherLeftOut_ = 0;
    // The count's own line opens the next second, so a steady flood writes at most this many a second.
    startSecond(1);
}

// With 4 lines a second, 10 new connections write 4 and count 6; the next second then starts at 1
// and has room for 3.
void ConnectionLog::startSecond(std::size_t written) {
    secondUnderWay_ = true;
    written_ = written;
    timer_.expires_after(std::chrono::seconds(1));
    // A cancelled wait arrives with an error and must leave the object alone, as it may be gone.
    timer_.async_wait([this](const boost::system::error_code& error) {
        if (!error) endSecond();
    });
}

}  // namespace tessik::probe
