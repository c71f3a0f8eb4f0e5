/*
 * Prepares what a child needs and starts it: pipes, the program's path, and the argument and
 * environment arrays. spawnInOwnGroup looks up a bare program name, merges the requested changes
 * into our environment, and passes raw pointers to spawnTied or spawnApart. The strings behind
 * those pointers are its locals, so they must stay unchanged until that call returns.
 */
#include "Spawn.h"

#include "TiedSpawn.h"
#include "common/Process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace tessik {
namespace detail {

Result<Pipe> makePipe() {
    int fds[2];
    // Close-on-exec, so children started by other threads never inherit our ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error{"spawn", std::strerror(errno)};
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    // A kernel without this call also yields -1, so callers need only one check for both cases.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

namespace {

constexpr const char* kDefaultSearchPath = "/bin:/usr/bin";

// Inherited entries named in `changes` are left out first, so a name never appears twice. With A
// set to "1" and B given no value, both inherited entries go and only A=1 is added.
std::vector<std::string> childEnvironment(const Environment& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto name = text.substr(0, text.find('='));
        if (!changes.contains(std::string(name))) entries.emplace_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) entries.push_back(name + "=" + *value);
    }
    return entries;
}

std::string childSearchPath(const Environment& changes) {
    // The child's own PATH decides, not ours. Removing PATH selects the default, while setting it
    // to an empty string finds nothing, as findExecutable skips empty entries.
    if (auto it = changes.find("PATH"); it != changes.end()) return it->second.value_or(kDefaultSearchPath);
    const char* inherited = std::getenv("PATH");
    return inherited ? inherited : kDefaultSearchPath;
}

SpawnedChild spawned(const std::string& executable, std::vector<char*>& argv, std::vector<char*>& envp,
                     const SpawnRequest& request) {
    return {executable.c_str(), argv.data(), envp.data(),
            request.workingDirectory ? request.workingDirectory->c_str() : nullptr, request.inputFd, request.outputFd,
            request.errorFd};
}

}  // namespace

Result<pid_t> spawnInOwnGroup(const SpawnRequest& request) {
    if (request.arguments.empty() || request.arguments.front().empty()) return Error{"spawn", "No program given"};

    const std::string& program = request.arguments.front();
    std::string executable = program;
    // A name with a slash skips the search. If relative, it is resolved after the child has
    // changed folder, so "./tool" is sought in the working directory.
    if (program.find('/') == std::string::npos) {
        auto found = findExecutable(program, childSearchPath(request.environment));
        if (!found) return Error{"not-found", "No such file or directory: " + program};
        executable = found->string();
    }

    std::vector<std::string> environment = childEnvironment(request.environment);
    std::vector<char*> envp;
    // Pointers are taken only once the vector is complete, because its growth could move the
    // strings.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = request.arguments;
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    auto child = spawned(executable, argv, envp, request);
    int spawnError = request.endsWithParent ? spawnTied(child, pid) : spawnApart(child, pid);
    if (spawnError != 0) {
        std::error_code ignored;
        // A missing folder also gives ENOENT, so it is ruled out before the program is reported as
        // not found.
        if (request.workingDirectory && !std::filesystem::is_directory(*request.workingDirectory, ignored))
            return Error{"spawn", "No such working directory: " + request.workingDirectory->string()};
        std::string code = spawnError == ENOENT ? "not-found" : "spawn";
        return Error{code, std::string(std::strerror(spawnError)) + ": " + program};
    }
    return pid;
}

}  // namespace detail

// The first match in path order wins. For "/a::/b" it tries /a, skips the empty entry, then tries
// /b; the last entry has no colon and is tested before giving up.
std::optional<std::filesystem::path> findExecutable(const std::string& program, const std::string& searchPath) {
    std::string_view rest(searchPath);
    while (true) {
        auto colon = rest.find(':');
        auto entry = rest.substr(0, colon);
        if (!entry.empty()) {
            std::filesystem::path candidate = std::filesystem::path(entry) / program;
            struct stat info {};
            // Directories can carry execute permission too, so only regular files qualify.
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

}  // namespace tessik
