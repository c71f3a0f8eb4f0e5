/*
 * Watches a folder through inotify and turns an inbox file holding a JSON object into a
 * PlanRequest. The events themselves are thrown away; they just lead to a posted checkInbox, which
 * reads the file, claims it by moving it to a second name, reads it again and removes it. The
 * request is then posted to the handover, after the app is activated. checkQueued_ joins bursts of
 * events into one check, and tasks still queued when the destructor runs do nothing, because they
 * test a guard of lifetime_ first.
 */
#include "core/shell/InboxWatcher.h"

#include "core/platform/AppPaths.h"

#include "core/platform/AtomicWriter.h"
#include "core/platform/ConsoleLine.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace varnel {

namespace fs = std::filesystem;

namespace {

std::string replacingBackslashN(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Handles text in which a backslash and an 'n' are still two characters after JSON
        // parsing: the four characters a, \, n, b become a, newline, b. A backslash at the very
        // end is kept.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Which file this is, so one that stays unclaimable is logged once.
std::string identityOf(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {};
    // Size and modification time are included so that a file rewritten in place, with the same
    // inode, counts as a new one and is logged again.
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

}  // namespace

InboxWatcher::InboxWatcher(Services services) : services_(std::move(services)) {
    // A claim given by the caller is kept; the default is a rename, which reports failure as false
    // and does not throw.
    if (!services_.claim) {
        services_.claim = [](const fs::path& from, const fs::path& to) {
            std::error_code error;
            fs::rename(from, to, error);
            return !error;
        };
    }
}

InboxWatcher::~InboxWatcher() {
    // The order matters: queued tasks are disabled first, then the watch stops using the
    // descriptor, and then the descriptor is closed.
    lifetime_.end();
    watch_.stop();
    if (inotify_ >= 0) ::close(inotify_);
}

bool InboxWatcher::start() {
    if (inotify_ >= 0) return true;
    AppPaths::makeAppFolder(services_.folder);
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0) return false;
    // Entries created, removed or moved, and files finished writing (a writer that creates
    // the file first and fills it after would otherwise be seen empty).
    constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;
    if (::inotify_add_watch(inotify_, services_.folder.c_str(), kEvents | IN_ONLYDIR) < 0 ||
        !watch_.start(inotify_, [this] { onFolderEvents(); })) {
        ::close(inotify_);
        // Back to -1, so a later start tries again instead of taking the closed descriptor for a
        // running watch.
        inotify_ = -1;
        return false;
    }
    // Picks up a file that was there before the watch. As the watch is already set, one arriving
    // in between is not missed either.
    checkInbox();
    return true;
}

void InboxWatcher::onFolderEvents() {
    std::array<char, 16 * 1024> buffer{};
    // The descriptor is non-blocking, so the loop ends once the queue is empty.
    while (::read(inotify_, buffer.data(), buffer.size()) > 0) {
    }
    // One check answers any number of events that came before it.
    if (checkQueued_.exchange(true)) return;
    auto alive = lifetime_.guard();
    services_.executor.post([this, alive] {
        if (!alive) return;
        // Cleared before the check, so an event that arrives while it runs queues another one
        // instead of being lost.
        checkQueued_ = false;
        checkInbox();
    });
}

std::optional<tessik::json::Json> InboxWatcher::readObject(const fs::path& file) {
    auto text = readWholeFile(file, kMaxInboxBytes);
    if (!text) return std::nullopt;
    auto json = tessik::json::parse(*text);
    if (!json || !json->is_object()) return std::nullopt;
    return std::move(*json);
}

void InboxWatcher::checkInbox() {
    const fs::path inbox = services_.folder / kInboxName;
    std::error_code error;
    if (!fs::is_regular_file(inbox, error)) return;
    // Malformed text stays for the next look; only an object is taken.
    if (!readObject(inbox)) return;
    const fs::path claimed = services_.folder / kClaimedName;
    if (!services_.claim(inbox, claimed)) {
        std::string identity = identityOf(inbox);
        // The same file is tried again at each check, but the line is printed once per identity.
        if (unclaimable_ != identity) {
            printLine(services_.log, "[Varnel] The inbox file ", inbox.string(),
                      " cannot be moved away, so it is not taken");
            unclaimable_ = identity;
        }
        return;
    }
    unclaimable_.reset();
    // What was claimed is what counts, even when the file changed since the first look.
    auto object = readObject(claimed);
    // Removed whether or not it could be read, so the claimed name does not linger.
    fs::remove(claimed, error);
    if (!object) return;
    auto request = requestFrom(*object, inbox.string());
    auto alive = lifetime_.guard();
    services_.executor.post([this, alive, request = std::move(request)]() mutable {
        if (!alive) return;
        services_.app.activate();
        services_.handover.submit(std::move(request));
    });
}

PlanRequest InboxWatcher::requestFrom(const tessik::json::Json& object, const std::string& origin) {
    // Starts without plan or link and with autorun false; a member that is absent or of the wrong
    // type leaves that default in place.
    PlanRequest request{RequestSource::inbox, origin, std::nullopt, std::nullopt, false};
    if (auto prompt = object.find("prompt"); prompt != object.end() && prompt->is_string())
        request.plan = replacingBackslashN(prompt->get<std::string>());
    if (auto figma = object.find("figma"); figma != object.end() && figma->is_string())
        request.figmaUrl = figma->get<std::string>();
    if (auto autorun = object.find("autorun"); autorun != object.end() && autorun->is_boolean())
        request.autorun = autorun->get<bool>();
    return request;
}

}  // namespace varnel
