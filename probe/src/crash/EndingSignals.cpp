#include "crash/EndingSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace tessik::probe::EndingSignals {
namespace {

constexpr std::array<int, 4> kSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Two slots: a change fills the idle one and then publishes it, so a signal never reads a
// half-written path. Index -1: no record.
std::array<std::array<char, 4096>, 2> paths{};
std::atomic<int> activePath{-1};
std::mutex pathUpdate;
std::atomic<bool> installed{false};

void onEndingSignal(int signal) {
    int savedErrno = errno;
    removeRecordFile();
    // The handler was installed to run once (SA_RESETHAND): the default action is back, and
    // the signal raised again arrives once we return, ending the app by it.
    ::raise(signal);
    errno = savedErrno;
}

bool leftToDefault(int signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) return false;
    return !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
}

}  // namespace

void install() {
    if (installed.exchange(true)) return;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        if (leftToDefault(signal)) ::sigaction(signal, &action, nullptr);
    std::atexit([] { removeRecordFile(); });
}

void setRecordFile(const std::filesystem::path& file) {
    std::lock_guard lock(pathUpdate);
    const auto& text = file.native();
    if (text.empty() || text.size() >= paths[0].size()) {
        activePath.store(-1);
        return;
    }
    int idle = activePath.load() == 0 ? 1 : 0;
    std::memcpy(paths[static_cast<std::size_t>(idle)].data(), text.c_str(), text.size() + 1);
    activePath.store(idle);
}

void removeRecordFile() noexcept {
    int active = activePath.exchange(-1);
    if (active >= 0) ::unlink(paths[static_cast<std::size_t>(active)].data());
}

}  // namespace tessik::probe::EndingSignals
