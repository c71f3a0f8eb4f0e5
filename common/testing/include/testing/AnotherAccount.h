#pragma once

// Programs run as another local account (a uid no one uses), for tests of what that account
// can or cannot reach of the user's. Only root can switch accounts; callers skip otherwise.

#include <sys/types.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/TemporaryDirectory.h"
#include "testing/UnusedPort.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::testing {

inline bool canPlayAnotherAccount() { return ::geteuid() == 0; }

// One of the user's folders in the shared /tmp, "/tmp/<name>-<user>" (the private folder
// "tessik" or the service registry "tessik-discovery"), made first, 0700, by the account
// `planter`, as any account may, and a home of the user's own; both removed at the end, with
// what the user's programs made in /tmp under either name.
class PlantedPrivateFolder {
public:
    PlantedPrivateFolder(uid_t user, uid_t planter, const std::string& name = "tessik")
        : user_(user), planted_("/tmp/" + name + "-" + std::to_string(user)) {
        removeUsersFolders();
        if (::mkdir(planted_.c_str(), 0700) != 0 || ::chown(planted_.c_str(), planter, planter) != 0 ||
            ::chown(home_.path().c_str(), user, user) != 0)
            throw std::runtime_error("cannot plant " + planted_.string());
    }
    ~PlantedPrivateFolder() { removeUsersFolders(); }
    PlantedPrivateFolder(const PlantedPrivateFolder&) = delete;
    PlantedPrivateFolder& operator=(const PlantedPrivateFolder&) = delete;

    const std::filesystem::path& planted() const { return planted_; }
    const std::filesystem::path& home() const { return home_.path(); }

private:
    void removeUsersFolders() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/tmp", ignored)) {
            auto name = entry.path().filename().string();
            for (std::string folder : {"tessik-", "tessik-discovery-"}) {
                folder += std::to_string(user_);
                if (name == folder || name.starts_with(folder + "-")) std::filesystem::remove_all(entry.path(), ignored);
            }
        }
    }

    uid_t user_;
    std::filesystem::path planted_;
    TemporaryDirectory home_{"planted-home"};
};

// Starts `arguments` as `uid` (and gid `uid`) with exactly `environment` ("NAME=value"),
// plus the sanitizers' own options when the tests run under them (the build's, not the
// user's: an instrumented app that loads the probe needs them as every test does),
// standard input on the null device and standard output into `output` when it is not -1
// (else the null device). Ended by SIGALRM after `limitSeconds` whatever happens.
inline pid_t startAsAccount(uid_t uid, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment, int output = -1,
                            unsigned limitSeconds = 30) {
    pid_t child = ::fork();
    if (child != 0) return child;
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(output >= 0 ? output : null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        std::string prefix = std::string(name) + "=";
        for (char** variable = environ; *variable; ++variable) {
            if (std::string_view(*variable).starts_with(prefix)) envp.push_back(*variable);
        }
    }
    envp.push_back(nullptr);
    ::alarm(limitSeconds);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// Runs it to its end and returns what it printed.
inline std::string runAsAccount(uid_t uid, const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment, unsigned limitSeconds = 30) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    pid_t child = startAsAccount(uid, arguments, environment, pipe[1], limitSeconds);
    ::close(pipe[1]);
    std::string printed;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return printed;
}

// A program of another account listening on 127.0.0.1:`port` (0: any free one), as one that
// took a port first would: it keeps every byte sent to it, and holds every connection open
// or, given an `answer`, sends it after the first bytes it reads and closes.
class ListenerOfAnotherAccount {
public:
    ListenerOfAnotherAccount(uid_t uid, std::uint16_t port, std::string_view answer = {}) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(seen_) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(seen_[0]);
            ::alarm(120);
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(3);
            listen(port, ready[1], seen_[1], answer);
        }
        ::close(ready[1]);
        ::close(seen_[1]);
        std::uint16_t bound = 0;
        if (::read(ready[0], &bound, sizeof bound) == sizeof bound) port_ = bound;
        ::close(ready[0]);
    }
    ~ListenerOfAnotherAccount() { stop(); }
    ListenerOfAnotherAccount(const ListenerOfAnotherAccount&) = delete;
    ListenerOfAnotherAccount& operator=(const ListenerOfAnotherAccount&) = delete;

    // 0 when it could not listen.
    std::uint16_t port() const { return port_; }
    // Ends it; every byte it was sent.
    std::string stop() {
        if (pid_ <= 0) return received_;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        char buffer[4096];
        for (ssize_t got; (got = ::read(seen_[0], buffer, sizeof buffer)) > 0;) received_.append(buffer, static_cast<std::size_t>(got));
        ::close(seen_[0]);
        return received_;
    }

private:
    [[noreturn]] static void listen(std::uint16_t port, int ready, int seen, std::string_view answer) {
        int listener = loopbackListener(port);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (listener < 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) ::_exit(4);
        std::uint16_t bound = ntohs(address.sin_port);
        (void)!::write(ready, &bound, sizeof bound);
        ::close(ready);
        std::vector<pollfd> watched{{listener, POLLIN, 0}};
        for (;;) {
            if (::poll(watched.data(), watched.size(), -1) < 0) continue;
            for (std::size_t i = watched.size(); i-- > 0;) {
                if (watched[i].revents == 0) continue;
                if (i == 0) {
                    if (int connection = ::accept(listener, nullptr, nullptr); connection >= 0)
                        watched.push_back({connection, POLLIN, 0});
                    continue;
                }
                char buffer[4096];
                ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
                if (got > 0) (void)!::write(seen, buffer, static_cast<std::size_t>(got));
                if (got > 0 && !answer.empty()) (void)!::write(watched[i].fd, answer.data(), answer.size());
                if (got <= 0 || !answer.empty()) {
                    ::close(watched[i].fd);
                    watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
        }
    }

    pid_t pid_ = -1;
    int seen_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::string received_;
};

}  // namespace tessik::testing
