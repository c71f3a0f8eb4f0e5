// What a later start (or any process of the user) sends on the link socket, as the running
// instance reads it: the bytes arrive, the writer closes its side, and the answer is either
// nothing or "ok\n" with the URL handed on whole (without its line feed).
#include "core/shell/InstanceChannel.h"

#include "varnel/testing/ManualExecutor.h"

#include "testing/TemporaryDirectory.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Listening {
    tessik::testing::TemporaryDirectory folder{"varnel-socket-fuzz"};
    varnel::ManualExecutor executor;
    std::string url;
    int urls = 0;
    varnel::InstanceServer server{executor,
                                  [this](std::string given) {
                                      url = std::move(given);
                                      ++urls;
                                  },
                                  std::chrono::milliseconds(200)};
    Listening() {
        if (!server.listen(folder.path() / "varnel.sock")) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* listening = new Listening;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (listening->folder.path() / "varnel.sock").string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) std::abort();
    // libFuzzer's own timer signal interrupts a blocking call (its handler does not restart
    // them): an interrupted call is tried again. Taken for the end of the answer, it left the
    // server's answer unread and its URL posted after this input's check.
    auto interrupted = [](ssize_t count) { return count < 0 && errno == EINTR; };
    // The server may stop reading at the first line feed: what it leaves unread is not an error.
    for (std::size_t sent = 0; sent < size;) {
        ssize_t count = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (interrupted(count)) continue;
        if (count <= 0) break;
        sent += static_cast<std::size_t>(count);
    }
    ::shutdown(fd, SHUT_WR);
    // The server closes the connection once it has posted the URL: the end of the answer
    // comes after the URL is there to run.
    std::string reply;
    char buffer[16];
    for (ssize_t count; (count = ::recv(fd, buffer, sizeof buffer, 0)) > 0 || interrupted(count);)
        if (count > 0) reply.append(buffer, static_cast<std::size_t>(count));
    ::close(fd);
    int before = listening->urls;
    listening->executor.waitForPosted(std::chrono::milliseconds(reply.empty() ? 0 : 5000));
    listening->executor.runPending();
    std::string text(reinterpret_cast<const char*>(data), size);
    auto end = text.find('\n');
    if (reply.empty()) {
        if (listening->urls != before) std::abort();
    } else if (reply != "ok\n" || end == std::string::npos || listening->urls != before + 1 ||
               listening->url != text.substr(0, end)) {
        std::abort();
    }
    return 0;
}
