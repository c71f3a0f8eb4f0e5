/*
 * Splices a pipe into the process's standard error and works on what arrives in two steps: echo,
 * then parse. install() sets everything up in a fixed order and starts one detached thread in
 * readLoop(), which hands each chunk to consume(). The splitter keeps an unfinished line between
 * chunks, so chunks must come in order and from one thread at a time. Each line that passes the
 * filter is stored before its event goes to the sink.
 */
#include "log/ProbeLogCapture.h"

#include "ProbeLog.h"
#include "crash/SignalStack.h"
#include "server/ProbeServer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace tessik::probe {

using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::TransferableLogEntry;

namespace {

// Writes all of `bytes`, going on after partial writes and interruptions.
void writeAll(int fd, const char* bytes, std::size_t size) {
    // If 60 of 100 bytes are accepted, the next turn starts at byte 60 with 40 left.
    while (size > 0) {
        auto written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

ProbeLogCapture& ProbeLogCapture::shared() {
    // Never deleted, because the detached reader goes on using it until the process ends.
    static ProbeLogCapture* capture = new ProbeLogCapture(ProbeState::shared(), [](CompanionMessage message) {
        ProbeServer::sendOnMain(std::move(message));
    });
    return *capture;
}

ProbeLogCapture::ProbeLogCapture(ProbeState& state, EventSink sink) : state_(state), sink_(std::move(sink)) {}

void ProbeLogCapture::install() {
    if (installed_) return;
    installed_ = true;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        probelog("[TessikProbe] Log capture unavailable: no pipe\n");
        return;
    }
    // Taken before dup2 replaces descriptor 2; asking for 3 or higher keeps the copy off the
    // standard descriptors.
    keptFd_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // Text still buffered in stderr goes to the old destination, not into the pipe.
    std::fflush(stderr);
    // dup2 leaves descriptor 2 inheritable, as it was.
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::close(pipeFds[1]);

    // Started after keptFd_ is set, since the thread reads it without a lock.
    startProbeThread([this, readFd = pipeFds[0]] { readLoop(readFd); }).detach();
    setProbelogFd(keptFd_);
    probelog("[TessikProbe] Log capture installed\n");
}

void ProbeLogCapture::readLoop(int readFd) {
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        auto count = ::read(readFd, chunk.data(), chunk.size());
        if (count < 0) {
            // The app would block on its standard error if we stopped draining.
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        // Zero means that every write end of the pipe is closed.
        if (count == 0) break;
        // Echo first: the app's own output never waits for the parser.
        if (keptFd_ >= 0) writeAll(keptFd_, chunk.data(), static_cast<std::size_t>(count));
        consume(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
    }
    ::close(readFd);
}

void ProbeLogCapture::consume(std::string_view bytes) {
    // The view points into the splitter's buffer and holds only during the call, so handleLine()
    // copies what it keeps.
    splitter_.append(bytes, [this](std::string_view line) { handleLine(line); });
}

void ProbeLogCapture::handleLine(std::string_view line) {
    if (!isRecordableLine(line)) return;
    auto parsed = parseLogLine(line);
    TransferableLogEntry entry{
        .id = Uuid::random(),
        .timestamp = Date::now(),
        .level = std::move(parsed.level),
        .category = std::move(parsed.category),
        .message = std::move(parsed.message),
        .file = "",
        .line = 0,
        .screenName = state_.currentScreen(),
    };
    // Built before the next line moves the entry away.
    auto message = CompanionMessage::make(CompanionMessageType::eventLog, entry);
    state_.addLog(std::move(entry));
    if (message && sink_) sink_(std::move(*message));
}

}  // namespace tessik::probe
