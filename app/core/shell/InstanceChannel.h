#pragma once

// One Varnel per user: the first instance listens on a local socket, and a later start
// hands its link over there and exits. A message is the URL and a line feed; the answer
// "ok\n" says it was taken. Only processes of the same user are heard (peer credentials),
// a message is bounded in size and time, and a stale socket left by a crash is replaced.

#include "core/platform/Executor.h"
#include "core/platform/Lifetime.h"
#include "core/platform/ReadableWatch.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace varnel {

// Where the running instance listens: ~/.varnel/run/varnel.sock.
std::filesystem::path defaultInstanceSocket();

// Whether an instance listens on `socket` now.
bool instanceAnswers(const std::filesystem::path& socket);

enum class Handover { delivered, noInstance, failed };

// Hands `url` to the instance listening on `socket`; noInstance when none listens.
Handover forwardToRunningInstance(const std::filesystem::path& socket, const std::string& url,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

class InstanceServer {
public:
    // Gets each URL on the executor's thread.
    InstanceServer(Executor& executor, std::function<void(std::string url)> onURL,
                   std::chrono::milliseconds readTimeout = std::chrono::seconds(5));
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Listens on `socket` (a stale one is replaced); false when another instance answers
    // there or it cannot listen.
    bool listen(const std::filesystem::path& socket);

private:
    void acceptOne();
    void answer(int connection);

    Executor& executor_;
    std::function<void(std::string)> onURL_;
    std::chrono::milliseconds readTimeout_;
    std::filesystem::path socket_;
    int listener_ = -1;
    ReadableWatch watch_;
    Lifetime lifetime_;
};

}  // namespace varnel
