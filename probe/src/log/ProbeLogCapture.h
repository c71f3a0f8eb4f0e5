#pragma once

// Turns what the app writes to its standard error into log entries. install() keeps a
// duplicate of descriptor 2, puts a pipe in its place and drains the pipe on a thread of
// its own: every chunk goes on to the app's own standard error first, then its lines are
// parsed, stored and sent as "event.log".

#include "companion/CompanionMessage.h"
#include "log/LogLineParser.h"
#include "state/ProbeState.h"

#include <functional>
#include <string_view>

namespace tessik::probe {

class ProbeLogCapture {
public:
    // Hands an event to the main thread for sending.
    using EventSink = std::function<void(companion::CompanionMessage)>;

    // The process's capture, feeding ProbeState::shared() and the shared server.
    static ProbeLogCapture& shared();

    ProbeLogCapture(ProbeState& state, EventSink sink);

    // Redirects descriptor 2 into the pipe and starts the reader; only the first call acts.
    // Points probelog() at the kept descriptor.
    void install();
    bool isInstalled() const { return installed_; }

    // The reader's work for one chunk read from the pipe (after the echo).
    void consume(std::string_view bytes);

private:
    void handleLine(std::string_view line);
    void readLoop(int readFd);

    ProbeState& state_;
    EventSink sink_;
    LineSplitter splitter_;
    bool installed_ = false;
    int keptFd_ = -1;
};

}  // namespace tessik::probe
