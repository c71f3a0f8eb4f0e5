#include "crash/ProbeCrashHandler.h"

#include "ProbeLog.h"
#include "common/JsonCoding.h"
#include "common/Paths.h"
#include "crash/CrashReport.h"
#include "crash/EndingSignals.h"
#include "crash/SignalStack.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <unistd.h>

namespace tessik::probe {
namespace {

constexpr std::array<int, 5> kSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxFrames = 128;

// A JSON string (quotes and escapes included) kept in a fixed buffer.
template <std::size_t N>
struct PreparedText {
    std::array<char, N> text{};
    std::size_t size = 0;

    void set(std::string_view value) {
        auto quoted = json::dumpCompact(json::Json(std::string(value)));
        if (quoted.size() > N) quoted = json::dumpCompact(json::Json(std::string(value.substr(0, N / 8)) + "..."));
        size = std::min(quoted.size(), N);
        std::memcpy(text.data(), quoted.data(), size);
    }
    // Copies what `other` holds, no more.
    void copy(const PreparedText& other) {
        size = other.size;
        std::memcpy(text.data(), other.text.data(), size);
    }
    std::string_view view() const { return {text.data(), size}; }
};

struct Context {
    PreparedText<2048> screen;
    PreparedText<8192> lastRequest;
};

struct Module {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::array<char, 256> name{};  // already fit for a JSON string
};

std::atomic<bool> installed{false};
std::atomic<bool> reported{false};

// Two slots: updates fill the idle one and then publish it, so a crash never reads a
// half-written text.
std::array<Context, 2> contexts;
std::atomic<int> activeContext{0};
std::mutex contextUpdate;

std::array<char, 4096> reportPathText{};
std::array<char, 4096> temporaryPathText{};
PreparedText<1024> bundleIdText;
std::array<Module, 256> modules;
int moduleCount = 0;
std::array<struct sigaction, NSIG> previousActions{};
std::terminate_handler previousTerminate = nullptr;
std::array<char, 256 * 1024> reportBuffer;

int collectModule(dl_phdr_info* info, std::size_t, void*) {
    if (moduleCount >= static_cast<int>(modules.size())) return 1;
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        low = std::min<std::uintptr_t>(low, info->dlpi_addr + header.p_vaddr);
        high = std::max<std::uintptr_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
    }
    if (low >= high) return 0;
    std::string name = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : program_invocation_short_name;
    if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    auto quoted = json::dumpCompact(json::Json(name));
    auto inner = quoted.substr(1, quoted.size() - 2).substr(0, modules[0].name.size() - 1);
    auto& module = modules[static_cast<std::size_t>(moduleCount++)];
    module.start = low;
    module.end = high;
    std::memcpy(module.name.data(), inner.data(), inner.size());
    return 0;
}

void writeStack(FixedWriter& out, void* const* frames, int count) {
    out.text("[\n");
    for (int i = 0; i < count; ++i) {
        auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        const Module* owner = nullptr;
        for (int m = 0; m < moduleCount; ++m)
            if (address >= modules[static_cast<std::size_t>(m)].start && address < modules[static_cast<std::size_t>(m)].end)
                owner = &modules[static_cast<std::size_t>(m)];
        out.text("    \"").decimal(static_cast<unsigned>(i)).text(" ");
        out.text(owner != nullptr ? std::string_view(owner->name.data()) : std::string_view("???"));
        out.text(" 0x").hex(address, 16);
        if (owner != nullptr) out.text(" + ").decimal(address - owner->start);
        out.text(i + 1 < count ? "\",\n" : "\"\n");
    }
    out.text("  ]");
}

// Async-signal-safe from here on: fixed buffers and plain system calls only.
void writeReport(std::string_view type, std::string_view name, std::string_view reason, void* const* frames, int count) {
    const Context& context = contexts[static_cast<std::size_t>(activeContext.load())];
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);

    FixedWriter out(reportBuffer.data(), reportBuffer.size());
    out.text("{\n  \"type\" : ").text(type);
    out.text(",\n  \"name\" : ").text(name);
    out.text(",\n  \"reason\" : ").text(reason);
    out.text(",\n  \"stack\" : ");
    writeStack(out, frames, count);
    out.text(",\n  \"screen\" : ").text(context.screen.view());
    out.text(",\n  \"lastRequest\" : ").text(context.lastRequest.view());
    out.text(",\n  \"bundleId\" : ").text(bundleIdText.view());
    out.text(",\n  \"timestamp\" : \"").utcTimestamp(now.tv_sec).text("\"\n}\n");

    // A fresh file beside the report, renamed over it: never follows a planted link, and a
    // reader sees the old report or the whole new one.
    ::unlink(temporaryPathText.data());
    int fd = ::open(temporaryPathText.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char* bytes = out.data();
    std::size_t left = out.size();
    bool complete = true;
    while (left > 0) {
        auto written = ::write(fd, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            complete = false;
            break;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
    if (!complete || ::rename(temporaryPathText.data(), reportPathText.data()) != 0) ::unlink(temporaryPathText.data());
}

void onCrashSignal(int signal, siginfo_t* info, void*) {
    int savedErrno = errno;
    if (!reported.exchange(true)) {
        const char* name = crashSignalName(signal);
        char quotedName[32];
        char reason[64];
        FixedWriter nameOut(quotedName, sizeof quotedName);
        nameOut.text("\"").text(name).text("\"");
        FixedWriter reasonOut(reason, sizeof reason);
        reasonOut.text("\"Process received ").text(name).text("\"");
        void* frames[kMaxFrames];
        int count = ::backtrace(frames, kMaxFrames);
        writeReport("\"Signal\"", std::string_view(quotedName, nameOut.size()), std::string_view(reason, reasonOut.size()),
                    frames, count);
    }

    EndingSignals::removeRecordFile();

    // Hand the signal on to what was there before us: the app's own handler or the
    // default action, so the app ends by this signal.
    struct sigaction previous = previousActions[static_cast<std::size_t>(signal)];
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
    ::sigaction(signal, &previous, nullptr);
    // Sent by a process (abort(), kill): send it again; it arrives once we return. A fault
    // happens again when the faulting instruction runs again after we return.
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
    errno = savedErrno;
}

std::string demangledTypeName(const std::type_info* type) {
    if (type == nullptr) return "Unknown";
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
    std::free(demangled);
    return name;
}

void onTerminate() {
    // Not a signal context: the exception may be inspected with ordinary code.
    if (auto exception = std::current_exception()) {
        std::string name = demangledTypeName(abi::__cxa_current_exception_type());
        std::string reason = "Unknown";
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& error) {
            if (error.what() != nullptr && error.what()[0] != '\0') reason = error.what();
        } catch (...) {
        }
        void* frames[kMaxFrames];
        int count = ::backtrace(frames, kMaxFrames);
        if (!reported.exchange(true))
            writeReport("\"NSException\"", json::dumpCompact(json::Json(name)), json::dumpCompact(json::Json(reason)), frames,
                        count);
    }
    if (previousTerminate != nullptr) previousTerminate();
    std::abort();
}

void copyPath(std::array<char, 4096>& target, const std::filesystem::path& path) {
    auto text = path.string();
    auto size = std::min(text.size(), target.size() - 1);
    std::memcpy(target.data(), text.data(), size);
    target[size] = '\0';
}

}  // namespace

void ProbeCrashHandler::install(const std::string& bundleId) {
    if (installed.exchange(true)) return;

    auto path = tmpDir() / crashFileName(bundleId);
    copyPath(reportPathText, path);
    copyPath(temporaryPathText, path.string() + ".tmp");
    bundleIdText.set(bundleId);
    if (contexts[static_cast<std::size_t>(activeContext.load())].screen.size == 0) updateContext("Unknown", "none");
    // An earlier run's report stays until a crash of this run replaces it: a relaunch must
    // not lose it before anyone has read it.

    ::dl_iterate_phdr(collectModule, nullptr);
    // The first backtrace() loads the unwinder; do that now, not in a crashed process.
    void* warmUp[1];
    ::backtrace(warmUp, 1);

    // A stack overflow leaves no stack for the handler: give it one of its own, here on the
    // main thread; the probe's own threads get theirs as they start.
    ensureAlternateSignalStack();

    struct sigaction action{};
    action.sa_sigaction = onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) ::sigaction(signal, &action, &previousActions[static_cast<std::size_t>(signal)]);
    previousTerminate = std::set_terminate(onTerminate);

    logLine("[TessikProbe] Crash handler installed for " + bundleId);
}

bool ProbeCrashHandler::isInstalled() { return installed.load(); }

void ProbeCrashHandler::updateContext(std::string_view screen, std::string_view lastRequest) {
    std::lock_guard lock(contextUpdate);
    int idle = 1 - activeContext.load();
    auto& context = contexts[static_cast<std::size_t>(idle)];
    context.screen.set(screen);
    context.lastRequest.set(lastRequest);
    activeContext.store(idle);
}

void ProbeCrashHandler::updateLastRequest(std::string_view lastRequest) {
    std::lock_guard lock(contextUpdate);
    int active = activeContext.load();
    auto& context = contexts[static_cast<std::size_t>(1 - active)];
    context.screen.copy(contexts[static_cast<std::size_t>(active)].screen);
    context.lastRequest.set(lastRequest);
    activeContext.store(1 - active);
}

void ProbeCrashHandler::followState(const ProbeState& state) {
    // Only the newest request is read, and not copied: this runs for every recorded request.
    auto newest = state.newestRequest();
    updateContext(state.currentScreen(), lastRequestText(newest.get()));
}

std::filesystem::path ProbeCrashHandler::reportPath() { return std::filesystem::path(reportPathText.data()); }

}  // namespace tessik::probe
