#include "TiedSpawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#if TESSIK_PARENT_DEATH_SIGNAL
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#else
#include "common/ParentLife.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#endif

namespace tessik::detail {
namespace {

// Where a child tied by our life pipe finds its read end.
constexpr int kChildPipeFd = 3;

// `child` started by posix_spawn, with `envp` for its environment and `pipeEnd` (unless -1)
// placed at kChildPipeFd.
int spawnPlain(const SpawnedChild& child, char* const* envp, int pipeEnd, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    auto place = [&actions](int fd, int target, int mode) {
        if (fd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, fd, target);
        } else {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", mode, 0);
        }
    };
    place(child.inputFd, STDIN_FILENO, O_RDONLY);
    place(child.outputFd, STDOUT_FILENO, O_WRONLY);
    place(child.errorFd, STDERR_FILENO, O_WRONLY);
    if (pipeEnd >= 0) posix_spawn_file_actions_adddup2(&actions, pipeEnd, kChildPipeFd);
    if (child.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, child.workingDirectory);
    // Own process group, so a time-out can end everything the child started; signal
    // dispositions and mask back to defaults (servers ignore SIGPIPE, children should not).
    sigset_t noSignals;
    sigset_t allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    int error = ::posix_spawn(&pid, child.executable, &actions, &attributes, child.argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

#if TESSIK_PARENT_DEATH_SIGNAL

// Linux sends the parent-death signal when the thread that forked the child ends, not the
// process: a child forked by a short-lived worker would die with the worker. Tied children
// are therefore all forked by one thread that runs as long as the process.
class LastingThread {
public:
    // Never destroyed: its thread runs to the end. A process forked from ours (without an
    // exec) has no such thread, so it gets one of its own.
    static LastingThread& instance() {
        static std::mutex guard;
        static LastingThread* one = nullptr;
        static pid_t owner = 0;
        std::lock_guard lock(guard);
        if (!one || owner != ::getpid()) {
            one = new LastingThread;
            owner = ::getpid();
        }
        return *one;
    }

    void run(std::function<void()> job) {
        std::packaged_task<void()> task(std::move(job));
        auto done = task.get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(task));
        }
        ready_.notify_one();
        done.get();
    }

private:
    LastingThread() {
        // Every signal blocked there, so none is handled on it and a forked child keeps
        // them blocked until its handlers are back to the defaults.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        std::thread([this] { loop(); }).detach();
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    [[noreturn]] void loop() {
        for (;;) {
            std::packaged_task<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::packaged_task<void()>> jobs_;
};

// A stack for the child until its program runs; one is enough, as one thread starts them all.
char* childStackTop() {
    constexpr std::size_t kSize = 64 * 1024;
    alignas(64) static char stack[kSize];
    return stack + kSize;
}

// What the child needs, in memory it shares with the parent until its program runs.
struct ChildStart {
    const SpawnedChild* child;
    pid_t parent;
    int nullDevice;
    int error;  // set by the child when it fails before its program runs
};

// In the child, on its own stack in our memory, while the starting thread waits: only
// async-signal-safe calls, and nothing of ours written but `error`.
int becomeChild(void* argument) {
    auto* start = static_cast<ChildStart*>(argument);
    const SpawnedChild& child = *start->child;
    auto fail = [start] {
        start->error = errno;
        ::_exit(127);
    };
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the line above, and then no signal would come.
    if (::getppid() != start->parent) ::_exit(127);
    ::setpgid(0, 0);
    auto place = [nullDevice = start->nullDevice](int fd, int target) {
        if (fd < 0) fd = nullDevice;
        if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;  // keep it across the exec
        return ::dup2(fd, target) == target;
    };
    if (!place(child.inputFd, STDIN_FILENO) || !place(child.outputFd, STDOUT_FILENO) ||
        !place(child.errorFd, STDERR_FILENO))
        fail();
    if (child.workingDirectory && ::chdir(child.workingDirectory) != 0) fail();
    // The child has its own copy of the handlers (no CLONE_SIGHAND): none of ours may run
    // in it on our memory.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(child.executable, child.argv, child.envp);
    fail();
    return 127;
}

#else

// The read end of the pipe whose write end only this process holds, made once per process;
// -1 when it cannot be made. A process forked from ours (without an exec) makes its own and
// closes the write end it inherited, which would keep our children's pipe open.
int lifePipe() {
    static std::mutex guard;
    static int readEnd = -1;
    static int writeEnd = -1;
    static pid_t owner = 0;
    std::lock_guard lock(guard);
    if (owner == ::getpid()) return readEnd;
    if (readEnd >= 0) {
        ::close(readEnd);
        ::close(writeEnd);
        readEnd = writeEnd = -1;
    }
    int ends[2];
#if defined(__APPLE__)
    // No pipe2 there: a child started by another thread in between could keep the write end.
    if (::pipe(ends) != 0) return -1;
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
#else
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
#endif
    if (ends[0] == kChildPipeFd) {  // the child gets a copy there, so ours must lie elsewhere
        int moved = ::fcntl(ends[0], F_DUPFD_CLOEXEC, kChildPipeFd + 1);
        ::close(ends[0]);
        if (moved < 0) {
            ::close(ends[1]);
            return -1;
        }
        ends[0] = moved;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    owner = ::getpid();
    return readEnd;
}

#endif

}  // namespace

int spawnApart(const SpawnedChild& child, pid_t& pid) { return spawnPlain(child, child.envp, -1, pid); }

#if TESSIK_PARENT_DEATH_SIGNAL

int spawnTied(const SpawnedChild& child, pid_t& pid) {
    int error = 0;
    LastingThread::instance().run([&] {
        int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (nullDevice < 0) {
            error = errno;
            return;
        }
        // The child borrows our memory rather than a copy of it (copying a window's process
        // costs far more than the program it starts); we wait until its exec or its end.
        ChildStart start{&child, ::getpid(), nullDevice, 0};
        pid_t started = ::clone(becomeChild, childStackTop(), CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
        error = started < 0 ? errno : start.error;
        ::close(nullDevice);
        if (started > 0 && start.error != 0) {
            int status = 0;
            while (::waitpid(started, &status, 0) < 0 && errno == EINTR) {
            }
        } else if (started > 0) {
            pid = started;
        }
    });
    return error;
}

#else

int spawnTied(const SpawnedChild& child, pid_t& pid) {
    int pipeEnd = lifePipe();
    if (pipeEnd < 0) return errno;
    const std::string prefix = std::string(kParentPipeVariable) + "=";
    std::string variable = prefix + std::to_string(kChildPipeFd) + ":" + std::to_string(::getpid());
    std::vector<char*> envp;
    for (char* const* entry = child.envp; *entry; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) envp.push_back(*entry);
    }
    envp.push_back(variable.data());
    envp.push_back(nullptr);
    return spawnPlain(child, envp.data(), pipeEnd, pid);
}

#endif

}  // namespace tessik::detail
