/*
 * Checks and condenses what another program hands over. figmaFrameLink takes a link apart from
 * left to right (scheme, host, kind, file key, query) and gives up at the first part that does not
 * fit, then builds a new link from the accepted parts instead of passing on the original. The plan
 * functions measure length in characters, not bytes.
 */
#include "core/shell/HandoverChecks.h"

#include "common/Characters.h"
#include "common/Text.h"

#include <algorithm>
#include <cctype>

namespace varnel {

namespace {

constexpr std::size_t kMaxFigmaLinkBytes = 2048;
constexpr std::size_t kMaxNodeNumberDigits = 12;

bool isVisibleAscii(char c) { return c > ' ' && c < 0x7f; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlphanumeric(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool isNodeNumber(std::string_view text) {
    return !text.empty() && text.size() <= kMaxNodeNumberDigits && std::all_of(text.begin(), text.end(), isDigit);
}

// "<a>-<b>", "<a>:<b>" or "<a>%3A<b>" as "<a>-<b>".
std::optional<std::string> nodeId(std::string_view value) {
    // The first separator found decides: "12:34" splits at the colon into "12-34", while "1-2-3"
    // splits at the first dash and fails because "2-3" is not a number.
    for (std::string_view separator : {"-", ":", "%3A", "%3a"}) {
        auto at = value.find(separator);
        if (at == std::string_view::npos) continue;
        auto first = value.substr(0, at);
        auto second = value.substr(at + separator.size());
        if (isNodeNumber(first) && isNodeNumber(second)) return std::string(first) + "-" + std::string(second);
        return std::nullopt;
    }
    return std::nullopt;
}

std::string grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    // Works from the right, so earlier commas do not shift later positions: 1234567 becomes
    // "1234,567", then "1,234,567".
    for (auto at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string counted(std::size_t number, const char* one, const char* many) {
    return grouped(number) + " " + (number == 1 ? one : many);
}

}  // namespace

bool isTooLongToHandOver(std::string_view plan) {
    // Cheap first: a text of at most as many bytes cannot have more characters.
    if (plan.size() <= kMaxHandedOverPlanCharacters) return false;
    // The cut text is shorter than the plan exactly when characters were left over, so a plan of
    // 100,000 two-byte characters still passes.
    return tessik::firstCharacters(plan, kMaxHandedOverPlanCharacters).size() < plan.size();
}

std::optional<std::string> figmaFrameLink(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() > kMaxFigmaLinkBytes || !url.starts_with(kScheme)) return std::nullopt;
    if (!std::all_of(url.begin(), url.end(), isVisibleAscii)) return std::nullopt;
    auto rest = url.substr(kScheme.size());
    // The fragment goes first, so a '?' or "node-id=" after '#' is not taken for the query.
    rest = rest.substr(0, rest.find('#'));
    auto queryAt = rest.find('?');
    if (queryAt == std::string_view::npos) return std::nullopt;
    auto path = rest.substr(0, queryAt);
    auto query = rest.substr(queryAt + 1);

    auto slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto host = path.substr(0, slash);
    if (!tessik::asciiEqualIgnoringCase(host, "www.figma.com") && !tessik::asciiEqualIgnoringCase(host, "figma.com")) return std::nullopt;
    path = path.substr(slash + 1);
    std::string_view kind;
    for (std::string_view known : {"design/", "file/"}) {
        // Kept without its slash; the length plus one is cut from the path below.
        if (path.starts_with(known)) kind = known.substr(0, known.size() - 1);
    }
    if (kind.empty()) return std::nullopt;
    path = path.substr(kind.size() + 1);
    // The file's key, then at most its name, which is left behind.
    auto file = path.substr(0, path.find('/'));
    if (file.empty() || !std::all_of(file.begin(), file.end(), isAlphanumeric)) return std::nullopt;
    // "KEY/Name" passes, while a second slash, as in "KEY/Name/more", is refused.
    if (file.size() < path.size() && path.find('/', file.size() + 1) != std::string_view::npos) return std::nullopt;

    std::optional<std::string> node;
    while (!query.empty()) {
        auto item = query.substr(0, query.find('&'));
        // The item and its '&' are cut off each turn, so the loop ends; the last item leaves an
        // empty view.
        query = item.size() < query.size() ? query.substr(item.size() + 1) : std::string_view();
        // Other query items are skipped and do not reach the rebuilt link.
        if (!item.starts_with("node-id=")) continue;
        if (node) return std::nullopt;  // two frames: which one is meant is not clear
        node = nodeId(item.substr(8));
        if (!node) return std::nullopt;
    }
    if (!node) return std::nullopt;
    return "https://www.figma.com/" + std::string(kind) + "/" + std::string(file) + "?node-id=" + *node;
}

std::string planSizeText(std::string_view plan) {
    // Counts newlines plus one, so "a\nb" is 2 lines; an empty plan is 0.
    std::size_t lines = plan.empty() ? 0 : std::count(plan.begin(), plan.end(), '\n') + 1;
    return counted(lines, "line", "lines") + ", " + counted(tessik::characterCount(plan), "character", "characters");
}

}  // namespace varnel
