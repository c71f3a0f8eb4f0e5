#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace tessik::probe {

// The lines the server writes of connections that come and go before they are served, on its
// I/O thread. Every account reaches loopback, and a flood of connections wrote about 100
// bytes each to the app's log, gigabytes an hour: in each second the first few lines are
// written, and what was left out is counted in one line when the second ends.
class ConnectionLog {
public:
    explicit ConnectionLog(boost::asio::io_context& io, std::size_t linesPerSecond = 4);

    // "New connection received".
    void received();
    // "Refused a client: <reason>".
    void refused(std::string_view reason);
    // The listener could not take a connection now; it tries again.
    void acceptFailed(std::string_view reason);

private:
    enum class Kind { received, refused, other };
    void write(Kind kind, std::string line);
    // A second begins with `written` lines written in it.
    void startSecond(std::size_t written);
    void endSecond();

    boost::asio::steady_timer timer_;
    std::size_t linesPerSecond_;
    // Of the second under way: written, and left out of each kind.
    std::size_t written_ = 0;
    std::size_t receivedLeftOut_ = 0;
    std::size_t refusedLeftOut_ = 0;
    std::size_t otherLeftOut_ = 0;
    bool secondUnderWay_ = false;
};

}  // namespace tessik::probe
