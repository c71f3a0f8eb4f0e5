#pragma once

// One Varnel per user: the running one holds the instance lock and listens on a local
// socket, and a later start hands its link over there (or, without one, asks for the window)
// and ends before it makes or writes anything. A message is the URL and a line feed, an empty
// one asking only for the window; the answer "ok\n" says it was taken. Only processes of the
// same user are heard (peer credentials), a message is bounded in size and time, and a stale
// socket left by a crash is replaced.

#include "core/platform/Executor.h"
#include "core/platform/Lifetime.h"
#include "core/platform/ReadableWatch.h"
#include "core/shell/InstanceLock.h"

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

// How a start of Varnel goes: as the user's running Varnel, holding the lock until the
// process ends, or handed over to the one that runs.
struct InstanceStart {
    enum class Role { running, handedOver, noAnswer };
    Role role = Role::running;
    InstanceLock lock;  // taken when running, unless the lock file could not be used
    std::string line;   // what the start says on its console; empty for nothing
};

// Takes the lock, or hands `link` to the Varnel that holds it (an empty link asks only for its
// window), waiting up to `patience` for it to listen while it starts; one that ends meanwhile
// leaves its place to this start. A lock file that cannot be used lets the start run, said in
// its line.
InstanceStart startInstance(const std::filesystem::path& lockFile, const std::filesystem::path& socket,
                            const std::string& link, std::chrono::milliseconds patience = std::chrono::seconds(30));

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
