/*
 * Gives each thread that asks an alternate signal stack and ties its memory to that thread's
 * lifetime through a thread-local owner.
 */
#include "crash/SignalStack.h"

#include <algorithm>
#include <csignal>
#include <memory>

namespace tessik::probe {
namespace {

constexpr std::size_t kStackSize = 64 * 1024;

// The calling thread's stack; taken out of use before its memory goes at thread exit.
struct ThreadSignalStack {
    std::unique_ptr<char[]> memory;

    // The stack is disabled here, before the member's memory is freed.
    ~ThreadSignalStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
};

thread_local ThreadSignalStack threadSignalStack;

}  // namespace

void ensureAlternateSignalStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    auto size = std::max<std::size_t>(kStackSize, SIGSTKSZ);
    auto memory = std::make_unique<char[]>(size);
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = size;
    // Ownership moves only once the stack is registered; on failure the local pointer frees it.
    if (::sigaltstack(&stack, nullptr) == 0) threadSignalStack.memory = std::move(memory);
}

std::thread startProbeThread(std::function<void()> work) {
    // Registration is per thread, so it must happen inside the new thread, before `work`.
    return std::thread([work = std::move(work)] {
        ensureAlternateSignalStack();
        work();
    });
}

}  // namespace tessik::probe
