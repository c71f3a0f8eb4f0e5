#pragma once

// The device services' Consent in the window: the question shows in the alert sheet and
// the worker that asked waits for the answer. Declining is the default button, and an
// asker still waiting when this goes away is told no.

#include "core/devices/Consent.h"
#include "core/platform/Executor.h"
#include "core/shell/ShellPorts.h"

#include <memory>

namespace varnel {

class WindowConsent final {
public:
    WindowConsent(Executor& gui, AlertPresenter& alerts);
    ~WindowConsent();
    WindowConsent(const WindowConsent&) = delete;
    WindowConsent& operator=(const WindowConsent&) = delete;

    // Called on a worker, never on the GUI thread (it waits for the user).
    Devices::Consent consent() const;

    static constexpr std::size_t kDontAllow = 0;
    static constexpr std::size_t kAllow = 1;

private:
    struct State;
    std::shared_ptr<State> state_;
    Executor& gui_;
    AlertPresenter& alerts_;
};

}  // namespace varnel
