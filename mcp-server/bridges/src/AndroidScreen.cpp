/*
 * Turns what is on an Android device's screen into a short HTML-like listing and keeps the latest
 * one for a limited time. A request is answered from the cache while that is fresh; otherwise adb
 * writes a UI dump on the device, a second adb call reads it back, and the text is cut into one
 * piece per node and formatted. The cached screen and a generation counter are shared under one
 * mutex, which is not held while adb runs. Input methods call the invalidation after acting on the
 * device, and the counter keeps a dump that was under way at that moment out of the cache.
 */
#include "AndroidScreenHtml.h"
#include "Identifiers.h"
#include "common/Lines.h"
#include "common/Text.h"
#include "bridges/AndroidCapture.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace tessik::bridges {
namespace {

// The dump command writes this file and the following cat reads it, so both must name the same
// path.
constexpr const char* kDeviceDumpFile = "/sdcard/tessik_ui.xml";

// A missing attribute, an unterminated one and an empty one all give an empty string. Callers rely
// on that to treat them alike.
std::string attribute(std::string_view node, std::string_view name) {
    std::string opening = std::string(name) + "=\"";
    auto start = node.find(opening);
    if (start == std::string_view::npos) return {};
    start += opening.size();
    auto end = node.find('"', start);
    if (end == std::string_view::npos) return {};
    return std::string(node.substr(start, end - start));
}

// from_chars takes a minus sign but no plus sign, so a leading plus is removed first. The whole
// text must be used up: "12" gives 12, while "12px", an empty text and a number beyond 64 bits
// give nothing.
std::optional<std::int64_t> decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The integers of one corner, "480,1150"; empty parts are dropped.
std::vector<std::int64_t> cornerNumbers(std::string_view corner) {
    std::vector<std::int64_t> numbers;
    while (true) {
        auto comma = corner.find(',');
        auto part = corner.substr(0, comma);
        if (!part.empty()) {
            // A part that is no number is dropped too, so "480,x" yields one number and centre
            // rejects the corner by its count.
            if (auto number = decimal(part)) numbers.push_back(*number);
        }
        if (comma == std::string_view::npos) return numbers;
        corner.remove_prefix(comma + 1);
    }
}

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// The 128-bit integer is a compiler extension; __extension__ keeps pedantic builds from warning
// about it.
__extension__ using Wide = __int128;

// The result lies between a and b, so narrowing it back to 64 bits loses nothing. For 0 and 5 it
// is 2, for -3 and 0 it is -1.
std::int64_t midpoint(std::int64_t a, std::int64_t b) {
    // Summed wide so huge coordinates cannot overflow; division truncates toward zero.
    return static_cast<std::int64_t>((static_cast<Wide>(a) + b) / 2);
}

// Takes the two corners apart and averages them per axis: "[480,1150][600,1250]" gives 540,1200.
// Bounds of any other shape, or a corner without exactly two numbers, give the default point 0,0.
Point centre(std::string_view bounds) {
    auto open = bounds.find('[');
    if (open == std::string_view::npos) return {};
    auto middle = bounds.find("][", open + 1);
    if (middle == std::string_view::npos) return {};
    auto close = bounds.find(']', middle + 2);
    if (close == std::string_view::npos) return {};
    auto first = cornerNumbers(bounds.substr(open + 1, middle - open - 1));
    auto second = cornerNumbers(bounds.substr(middle + 2, close - middle - 2));
    if (first.size() != 2 || second.size() != 2) return {};
    return {midpoint(first[0], second[0]), midpoint(first[1], second[1])};
}

// Builds the line for one node. The visible text wins over the content description; a node with
// neither gives an empty string, which tells convertUIXMLToHTML to leave it out.
std::string elementLine(std::string_view node) {
    auto label = attribute(node, "text");
    if (label.empty()) label = attribute(node, "content-desc");
    if (label.empty()) return {};

    auto className = attribute(node, "class");
    // Keeps what follows the last dot: android.widget.Button becomes Button. A class without a dot
    // is used whole.
    auto name = className.substr(className.rfind('.') == std::string::npos ? 0 : className.rfind('.') + 1);
    std::string flags;
    if (attribute(node, "clickable") == "true") flags += " clickable";
    if (attribute(node, "selected") == "true") flags += " selected";
    auto point = centre(attribute(node, "bounds"));
    return fmt::format("  <{}{} center=\"{},{}\">{}</{}>", name, flags, point.x, point.y, label, name);
}

}  // namespace

std::string convertUIXMLToHTML(std::string_view xml) {
    constexpr std::string_view kNode = "<node ";
    std::vector<std::string> lines{"<screen platform=\"android\">"};
    auto start = xml.find(kNode);
    while (start != std::string_view::npos) {
        auto nodeStart = start + kNode.size();
        auto next = xml.find(kNode, nodeStart);
        // A piece runs up to the next node tag, nested or not. A parent's attributes stand in its
        // own tag, ahead of its children, so a child's label is never taken for the parent's.
        // Nesting is lost: all lines are at one level.
        auto node = xml.substr(nodeStart, next == std::string_view::npos ? std::string_view::npos : next - nodeStart);
        if (auto line = elementLine(node); !line.empty()) lines.push_back(std::move(line));
        start = next;
    }
    lines.push_back("</screen>");
    return joinLines(lines);
}

// Every failure, including a timeout or output that is not valid UTF-8, gives nothing and no
// reason. Without a serial, no -s is passed and adb chooses the device itself.
std::optional<std::string> AndroidCapture::runAdb(const std::optional<std::string>& serial,
                                                  std::vector<std::string> arguments) {
    std::vector<std::string> command{adbPath().string()};
    if (serial) {
        command.push_back("-s");
        command.push_back(*serial);
    }
    command.insert(command.end(), arguments.begin(), arguments.end());

    // getenv returns null when PATH is unset, hence the test below. The usual install folders come
    // before the inherited path.
    const char* inherited = std::getenv("PATH");
    auto home = settings_.homeDirectory.string();
    auto path = home + "/Library/Android/sdk/platform-tools:" + home + "/.local/bin:/opt/homebrew/bin:/usr/local/bin:" +
                (inherited ? inherited : "");
    auto result = runner_.run({.arguments = std::move(command),
                               .environment = {{"PATH", path}},
                               .timeout = settings_.commandTimeout});
    if (!result || !result->succeeded() || !isValidUtf8(result->standardOutput)) return std::nullopt;
    return std::move(result->standardOutput);
}

std::string AndroidCapture::screenHTML(const std::optional<std::string>& serial) {
    {
        std::lock_guard lock(cacheMutex_);
        if (cachedScreen_) {
            auto age = clock_.now() - cachedScreen_->storedAt;
            // A negative age means the clock was set back; such an entry counts as stale, since it
            // could otherwise stay fresh far too long. An age equal to the lifetime is stale as
            // well.
            if (age >= Clock::TimePoint::duration::zero() && age < settings_.screenCacheLifetime) return cachedScreen_->html;
        }
    }
    if (serial && !isValidAndroidSerial(*serial)) return invalidField("androidSerial");
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(cacheMutex_);
        // Must be read before the dump starts. Read afterwards, it would already include a tap
        // made meanwhile, and the old screen would be cached as current.
        generation = screenGeneration_;
    }

    // The dump's own answer says nothing reliable; reading the file back tells.
    runAdb(serial, {"shell", "uiautomator", "dump", kDeviceDumpFile});
    auto xml = runAdb(serial, {"shell", "cat", kDeviceDumpFile});
    if (!xml) return std::string(kDumpFailed);

    auto html = convertUIXMLToHTML(*xml);
    std::lock_guard lock(cacheMutex_);
    // A tap or swipe while we dumped makes this screen stale: answer it, keep it not.
    if (generation == screenGeneration_) cachedScreen_ = CachedScreen{html, clock_.now()};
    return html;
}

// Tells a listing from the failure texts screenHTML can return. A listing starts with the screen
// tag, so it matches neither test.
bool AndroidCapture::isScreenDump(std::string_view answer) {
    return answer != kDumpFailed && !answer.starts_with("Error: ");
}

void AndroidCapture::invalidateScreenCache() {
    std::lock_guard lock(cacheMutex_);
    // Both steps are needed under the one lock: the reset drops the stored screen, and the new
    // generation stops a dump already running from storing an older one.
    cachedScreen_.reset();
    ++screenGeneration_;
}

}  // namespace tessik::bridges
