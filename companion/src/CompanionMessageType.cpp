/*
 * Maps message kinds to their wire text and to the two sets of kinds an end may use. One
 * compile-time table holds it all: a kind's numeric value is its row index, so lookups by kind are
 * plain indexing, while lookups by text scan the rows. The lists for each set are built from the
 * same table during compilation, so a new kind needs its enumerator and one row at the matching
 * position, nothing else here.
 */
#include "companion/CompanionMessageType.h"

#include <array>
#include <string_view>

namespace tessik::companion {

namespace {

using enum CompanionMessageType;

// `raw` is the text that travels in the envelope, so both ends must agree on it. The flags are
// independent: a kind may be in both sets, and `shared` false with `probe` true makes it a
// probe-only kind.
struct KindInfo {
    CompanionMessageType type;
    std::string_view raw;
    bool shared;
    bool probe;
};

// One row per kind, in enumeration order.
constexpr std::array kKinds{
    KindInfo{syncFull, "sync.full", true, true},
    KindInfo{eventHttpRequest, "event.httpRequest", true, true},
    KindInfo{eventWsConnection, "event.wsConnection", true, true},
    KindInfo{eventWsFrame, "event.wsFrame", true, true},
    KindInfo{eventWsStatusChange, "event.wsStatusChange", true, true},
    KindInfo{eventWsClose, "event.wsClose", true, false},
    KindInfo{eventLog, "event.log", true, true},
    KindInfo{eventEnvironmentChanged, "event.environmentChanged", true, false},
    KindInfo{eventRulesChanged, "event.rulesChanged", true, false},
    KindInfo{eventQAStatusChanged, "event.qaStatusChanged", true, false},
    KindInfo{eventClear, "event.clear", true, false},
    KindInfo{heartbeat, "heartbeat", true, true},
    KindInfo{commandSwitchEnvironment, "command.switchEnvironment", true, true},
    KindInfo{commandClearStore, "command.clearStore", true, true},
    KindInfo{commandToggleRule, "command.toggleRule", true, true},
    KindInfo{commandReplayRequest, "command.replayRequest", true, true},
    KindInfo{commandFireDeepLink, "command.fireDeepLink", true, true},
    KindInfo{commandMarkQAPassed, "command.markQAPassed", true, true},
    KindInfo{commandMarkQAFailed, "command.markQAFailed", true, true},
    KindInfo{commandResetQAItem, "command.resetQAItem", true, true},
    KindInfo{commandFetchBody, "command.fetchBody", true, false},
    KindInfo{commandAddMockRule, "command.addMockRule", true, true},
    KindInfo{commandRemoveMockRule, "command.removeMockRule", true, true},
    KindInfo{commandAddInterceptRule, "command.addInterceptRule", true, true},
    KindInfo{commandRemoveInterceptRule, "command.removeInterceptRule", true, true},
    KindInfo{commandFindElement, "command.findElement", true, true},
    KindInfo{commandScreenText, "command.screenText", true, true},
    KindInfo{commandRequestSnapshot, "command.requestSnapshot", true, true},
    KindInfo{commandRequestScreenshot, "command.requestScreenshot", true, true},
    KindInfo{commandScreenHTML, "command.screenHTML", true, true},
    KindInfo{responseFindElement, "response.findElement", true, true},
    KindInfo{responseScreenText, "response.screenText", true, true},
    KindInfo{responseSnapshot, "response.snapshot", true, true},
    KindInfo{responseScreenshot, "response.screenshot", true, true},
    KindInfo{responseScreenHTML, "response.screenHTML", true, true},
    KindInfo{eventEnvironmentChange, "event.environmentChange", false, true},
    KindInfo{eventRulesChange, "event.rulesChange", false, true},
    KindInfo{eventQAUpdate, "event.qaUpdate", false, true},
    KindInfo{eventUserDefaultsChange, "event.userDefaultsChange", false, true},
    KindInfo{eventKeychainChange, "event.keychainChange", false, true},
    KindInfo{commandPerfSnapshot, "command.perfSnapshot", false, true},
    KindInfo{responsePerfSnapshot, "response.perfSnapshot", false, true},
    KindInfo{commandAccessibilityAudit, "command.accessibilityAudit", false, true},
    KindInfo{responseAccessibilityAudit, "response.accessibilityAudit", false, true},
    KindInfo{commandGetWebViewConsole, "command.getWebViewConsole", false, true},
    KindInfo{responseWebViewConsole, "response.webViewConsole", false, true},
    KindInfo{commandTap, "command.tap", false, true},
    KindInfo{responseTap, "response.tap", false, true},
    KindInfo{commandSwipe, "command.swipe", false, true},
    KindInfo{responseSwipe, "response.swipe", false, true},
    KindInfo{commandTypeText, "command.typeText", false, true},
    KindInfo{responseTypeText, "response.typeText", false, true},
    KindInfo{commandShowOverlay, "command.showOverlay", false, true},
    KindInfo{commandHideOverlay, "command.hideOverlay", false, true},
    KindInfo{eventHello, "event.hello", false, true},
    KindInfo{commandHello, "command.hello", false, true},
    KindInfo{responseHello, "response.hello", false, true},
    KindInfo{eventBusy, "event.busy", false, true},
};

// Compares each row's kind with its index. If the first two rows were swapped, row 0 would hold
// eventHttpRequest, whose value is 1, and the build would stop. Only existing rows are walked, so
// an enumerator appended at the end must be given its row in the same change.
constexpr bool rowsFollowEnumeration() {
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (static_cast<std::size_t>(kKinds[i].type) != i) return false;
    return true;
}
static_assert(rowsFollowEnumeration(), "one row per kind, in enumeration order");

constexpr bool inSet(const KindInfo& info, KindSet set) { return set == KindSet::Shared ? info.shared : info.probe; }

// Gathers the kinds of one set, keeping table order.
template <KindSet Set>
constexpr auto collect() {
    // The array's size must be a constant, so the rows are counted first and copied in a second
    // pass.
    constexpr std::size_t count = [] {
        std::size_t n = 0;
        // The bool adds 1 for a member of the set and 0 otherwise.
        for (const auto& info : kKinds) n += inSet(info, Set);
        return n;
    }();
    std::array<CompanionMessageType, count> kinds{};
    std::size_t i = 0;
    // `i` moves only on a match, so no gaps arise. For the probe set, event.wsStatusChange lands
    // at index 4 and event.log at 5, because event.wsClose between them is passed over.
    for (const auto& info : kKinds)
        if (inSet(info, Set)) kinds[i++] = info.type;
    return kinds;
}

constexpr auto kSharedKinds = collect<KindSet::Shared>();
constexpr auto kProbeKinds = collect<KindSet::Probe>();

// Indexes without a range check, so `type` must be a real enumerator and not a number cast from
// outside.
const KindInfo& infoOf(CompanionMessageType type) { return kKinds[static_cast<std::size_t>(type)]; }

}  // namespace

// The view refers to a string literal and stays valid for the whole run.
std::string_view rawValue(CompanionMessageType type) { return infoOf(type).raw; }

// The match is exact, case included. Near twins belong to different sets: event.rulesChanged is
// found only under KindSet::Shared, event.rulesChange only under KindSet::Probe. Text that no row
// has and a kind outside `set` both give nullopt, so the caller cannot tell them apart.
std::optional<CompanionMessageType> messageTypeFromRawValue(std::string_view raw, KindSet set) {
    for (const auto& info : kKinds)
        if (info.raw == raw && inSet(info, set)) return info.type;
    return std::nullopt;
}

bool belongsTo(CompanionMessageType type, KindSet set) { return inSet(infoOf(type), set); }

// The spans view arrays with static storage, so callers may keep them.
std::span<const CompanionMessageType> kindsOf(KindSet set) {
    // The two arrays differ in length and therefore in type, so each needs its own return; a
    // conditional expression would find no common type.
    if (set == KindSet::Shared) return kSharedKinds;
    return kProbeKinds;
}

}  // namespace tessik::companion
