// Runs a program as a sandbox may start it, for tests of what the probe does there:
//
//   confined [--open-files N] [--no-netlink] -- PROGRAM [ARGUMENT...]
//
// --open-files sets the soft limit of open descriptors; --no-netlink refuses every netlink
// socket (EACCES), so the kernel's socket diagnostics cannot be asked. Both pass on to every
// process it starts.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

bool refuseNetlink() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

int usage() {
    std::fputs("usage: confined [--open-files N] [--no-netlink] -- PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int i = 1;
    for (; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        std::string_view option = argv[i];
        if (option == "--no-netlink") {
            if (!refuseNetlink()) return std::perror("confined: seccomp"), 1;
        } else if (option == "--open-files" && i + 1 < argc) {
            char* end = nullptr;
            auto limit = std::strtoul(argv[++i], &end, 10);
            rlimit files{};
            if (*end != '\0' || ::getrlimit(RLIMIT_NOFILE, &files) != 0) return usage();
            files.rlim_cur = limit;
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0) return std::perror("confined: setrlimit"), 1;
        } else {
            return usage();
        }
    }
    if (i + 1 >= argc) return usage();
    ::execvp(argv[i + 1], argv + i + 1);
    std::perror("confined: exec");
    return 127;
}
