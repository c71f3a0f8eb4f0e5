/*
 * Appends each input action as a JSON line to a file and keeps the name of the current screen for
 * those lines. The name is process-wide and has its own mutex, while each journal locks its file
 * writes separately. Long texts are shortened before writing.
 */
#include "simkit/InputJournal.h"

#include "common/JsonCoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace simkit {

namespace {

std::mutex screenMutex;
std::string& screenName()
{
    // Allocated once and not destroyed, so code running during program exit can still use it.
    static auto* name = new std::string("Unknown");
    return *name;
}

// Cut at a UTF-8 character boundary.
std::string bounded(const std::string& text)
{
    if (text.size() <= kMaxJournalTextBytes)
        return text;
    std::size_t end = kMaxJournalTextBytes;
    // Bytes of the form 10xxxxxx continue a character. If the limit falls on the second byte of a
    // two-byte character, the cut moves back by one and drops it whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

}  // namespace

void reportScreenName(std::string name)
{
    std::lock_guard lock(screenMutex);
    screenName() = std::move(name);
}

std::string currentScreenName()
{
    std::lock_guard lock(screenMutex);
    return screenName();
}

std::shared_ptr<InputJournal> InputJournal::fromEnvironment()
{
    const char* path = std::getenv(kInputJournalVariable);
    // Without a path there is no journal, and DeviceInput skips recording when it holds null.
    if (!path || !*path)
        return nullptr;
    return std::make_shared<InputJournal>(path);
}

void InputJournal::record(const std::string& screen, const std::string& action, const std::optional<std::string>& label,
    std::optional<Point> point)
{
    using namespace std::chrono;
    tessik::json::Json line;
    line["time"] = duration<double>(system_clock::now().time_since_epoch()).count();
    line["screen"] = bounded(screen);
    line["action"] = action;
    if (label)
        line["label"] = bounded(*label);
    if (point) {
        line["x"] = point->x;
        line["y"] = point->y;
    }
    std::string text = tessik::json::dumpCompact(line) + "\n";
    std::lock_guard lock(mutex_);
    // Opened anew for each record, so a file removed in between is created again. If opening
    // fails, the record is dropped and the input action goes on.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write per line, so readers never see two lines interleaved.
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

}  // namespace simkit
