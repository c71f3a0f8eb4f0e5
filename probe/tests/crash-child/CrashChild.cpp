// A process that installs the crash capture and then dies the way its first argument
// says; the crash tests run it and read what it left behind.

#include "crash/CrashReport.h"
#include "crash/ProbeCrashHandler.h"
#include "log/ProbeLogCapture.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using namespace tessik::probe;

__attribute__((noinline)) void writeThrough(volatile int* pointer) { *pointer = 1; }

volatile bool keepGoing = true;

__attribute__((noinline)) int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (!keepGoing) return 0;
    return recurse(depth + 1) + frame[0];
}

void appHandler(int) {
    const char text[] = "app handler ran\n";
    [[maybe_unused]] auto written = ::write(STDOUT_FILENO, text, sizeof text - 1);
    ::_exit(42);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string mode = argv[1];

    if (mode == "chained-segv") std::signal(SIGSEGV, appHandler);

    tessik::companion::TransferableNetworkRequest request;
    request.method = "POST";
    request.url = "https://api.example.com/orders";
    if (mode != "no-status") request.statusCode = 201;
    ProbeCrashHandler::updateContext("Checkout \"2\"", lastRequestText(&request));
    ProbeCrashHandler::install(argv[2]);
    ProbeCrashHandler::install("ignored.second.call");
    // An exchange that just ended, as the interceptor names it before its app hears of it.
    if (mode == "ended-exchange") ProbeCrashHandler::updateLastRequest(lastRequestText("GET", "https://api.example.com/cart", 500));


    if (mode == "segv" || mode == "chained-segv" || mode == "no-status" || mode == "ended-exchange") writeThrough(nullptr);
    if (mode == "abort") std::abort();
    if (mode == "throw") throw std::runtime_error("Cart is empty");
    if (mode == "fpe") std::raise(SIGFPE);
    if (mode == "bus") std::raise(SIGBUS);
    if (mode == "ill") __builtin_trap();
    if (mode == "overflow") return recurse(0);
    if (mode == "log-reader-overflow") {
        // The log capture's reader thread hands each line to the sink, which overflows there.
        ProbeState state;
        ProbeLogCapture capture(state, [](tessik::companion::CompanionMessage) { recurse(0); });
        capture.install();
        std::fputs("[INFO] App: overflow now\n", stderr);
        for (;;) ::pause();
    }
    return 0;
}
