#pragma once

// Programs run as another local account (a uid no one uses), for tests of what that account
// can or cannot reach of the user's. Only root can switch accounts; callers skip otherwise.

#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include "testing/TemporaryDirectory.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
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

}  // namespace tessik::testing
