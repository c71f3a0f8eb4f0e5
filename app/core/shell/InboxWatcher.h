#pragma once

// The inbox file ~/.varnel/inbox: another program writes one JSON object there
//   {"prompt": "...", "figma": "...", "autorun": true}
// and the application takes it. The folder is watched (inotify, on a thread of the
// watcher's own); each change of its entries, and each file written there, checks the inbox
// on the main thread. A readable object is claimed by renaming it away before it is
// applied, so a file that cannot be removed is never applied twice; one that cannot be
// claimed is logged once and left alone. Text that is no JSON object stays where it is and
// is read again at the next change. In a prompt each backslash-n becomes a line break.

#include "core/platform/Executor.h"
#include "core/platform/Lifetime.h"
#include "core/platform/ReadableWatch.h"
#include "core/shell/PlanHandover.h"
#include "core/shell/ShellPorts.h"

#include "common/JsonCoding.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

namespace varnel {

class InboxWatcher {
public:
    static constexpr char kInboxName[] = "inbox";
    static constexpr char kClaimedName[] = ".inbox.claimed";
    // A plan of 100,000 characters of four bytes each, escaped, fits.
    static constexpr std::size_t kMaxInboxBytes = 2'000'000;

    // Renames `from` to `to`; false when it could not.
    using Claim = std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)>;

    struct Services {
        Executor& executor;
        PlanHandover& handover;
        AppControl& app;
        std::filesystem::path folder;  // ~/.varnel
        std::ostream& log;
        Claim claim;  // empty: a plain rename
    };

    explicit InboxWatcher(Services services);
    ~InboxWatcher();
    InboxWatcher(const InboxWatcher&) = delete;
    InboxWatcher& operator=(const InboxWatcher&) = delete;

    // Creates the folder, watches it and checks the inbox once. A second call does nothing.
    // False when the folder cannot be watched (the inbox is then never read).
    bool start();
    bool isWatching() const { return watch_.isRunning(); }
    // Reads, claims and applies the inbox file when it is there (main thread).
    void checkInbox();

    // The object in an inbox file; none when it is missing, past kMaxInboxBytes or no JSON object.
    static std::optional<tessik::json::Json> readObject(const std::filesystem::path& file);
    // The request an inbox object makes.
    static PlanRequest requestFrom(const tessik::json::Json& object, const std::string& origin);

private:
    void onFolderEvents();

    Services services_;
    int inotify_ = -1;
    ReadableWatch watch_;
    std::atomic<bool> checkQueued_{false};
    std::optional<std::string> unclaimable_;  // the file last logged as unclaimable
    Lifetime lifetime_;
};

}  // namespace varnel
