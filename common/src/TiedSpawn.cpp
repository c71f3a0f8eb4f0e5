#include "TiedSpawn.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessik::detail {
namespace {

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

[[noreturn]] void failTo(int report) {
    int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// In the forked child: only async-signal-safe calls from here to the program.
[[noreturn]] void becomeChild(const TiedChild& child, pid_t parent, int nullDevice, int report) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have ended before the line above, and then no signal would come.
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    auto place = [nullDevice](int fd, int target) {
        if (fd < 0) fd = nullDevice;
        if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;  // keep it across the exec
        return ::dup2(fd, target) == target;
    };
    if (!place(child.inputFd, STDIN_FILENO) || !place(child.outputFd, STDOUT_FILENO) ||
        !place(child.errorFd, STDERR_FILENO))
        failTo(report);
    if (child.workingDirectory && ::chdir(child.workingDirectory) != 0) failTo(report);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(child.executable, child.argv, child.envp);
    failTo(report);
}

}  // namespace

int spawnTied(const TiedChild& child, pid_t& pid) {
    int error = 0;
    LastingThread::instance().run([&] {
        // The child reports a failure before its program runs through this pipe; the exec
        // closes it, so reading its end tells the two apart.
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) {
            error = errno;
            return;
        }
        int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        pid_t parent = ::getpid();
        pid_t forked = nullDevice < 0 ? -1 : ::fork();
        if (forked == 0) becomeChild(child, parent, nullDevice, report[1]);
        error = forked < 0 ? errno : 0;
        ::close(report[1]);
        if (nullDevice >= 0) ::close(nullDevice);
        if (forked > 0) {
            int failure = 0;
            ssize_t got;
            do {
                got = ::read(report[0], &failure, sizeof failure);
            } while (got < 0 && errno == EINTR);
            if (got == static_cast<ssize_t>(sizeof failure)) {
                error = failure;
                int status = 0;
                while (::waitpid(forked, &status, 0) < 0 && errno == EINTR) {
                }
            } else {
                pid = forked;
            }
        }
        ::close(report[0]);
    });
    return error;
}

}  // namespace tessik::detail
