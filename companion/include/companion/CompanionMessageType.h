#pragma once

// The companion message kinds. Only the raw texts travel; each end knows its own set:
// the MCP server's protocol module 35 kinds, the probe 52
// (the greeting and "event.busy" are our additions, which clients handle as raw text). A text outside the reading
// end's set makes the whole envelope undecodable there.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessik::companion {

enum class CompanionMessageType : std::uint8_t {
    // Known to both ends (some only to the MCP server's side, see KindSet).
    syncFull,
    eventHttpRequest,
    eventWsConnection,
    eventWsFrame,
    eventWsStatusChange,
    eventWsClose,
    eventLog,
    eventEnvironmentChanged,
    eventRulesChanged,
    eventQAStatusChanged,
    eventClear,
    heartbeat,
    commandSwitchEnvironment,
    commandClearStore,
    commandToggleRule,
    commandReplayRequest,
    commandFireDeepLink,
    commandMarkQAPassed,
    commandMarkQAFailed,
    commandResetQAItem,
    commandFetchBody,
    commandAddMockRule,
    commandRemoveMockRule,
    commandAddInterceptRule,
    commandRemoveInterceptRule,
    commandFindElement,
    commandScreenText,
    commandRequestSnapshot,
    commandRequestScreenshot,
    commandScreenHTML,
    responseFindElement,
    responseScreenText,
    responseSnapshot,
    responseScreenshot,
    responseScreenHTML,
    // Known to the probe only.
    eventEnvironmentChange,
    eventRulesChange,
    eventQAUpdate,
    eventUserDefaultsChange,
    eventKeychainChange,
    commandPerfSnapshot,
    responsePerfSnapshot,
    commandAccessibilityAudit,
    responseAccessibilityAudit,
    commandGetWebViewConsole,
    responseWebViewConsole,
    commandTap,
    responseTap,
    commandSwipe,
    responseSwipe,
    commandTypeText,
    responseTypeText,
    commandShowOverlay,
    commandHideOverlay,
    // NOTE: our addition, the greeting (see Handshake.h): the probe's challenge, the
    // client's proof of the secret of the probe's discovery record, the probe's own proof.
    eventHello,
    commandHello,
    responseHello,
    // NOTE: our addition. The probe's answer to a client it turns away because it serves as
    // many as it may; the connection closes after it.
    eventBusy,
};

// Which end reads: the MCP server's protocol module, or the probe.
enum class KindSet { Shared, Probe };

std::string_view rawValue(CompanionMessageType type);
// The kind of `raw` in `set`: exact, case-sensitive match; none for any other text.
std::optional<CompanionMessageType> messageTypeFromRawValue(std::string_view raw, KindSet set);
bool belongsTo(CompanionMessageType type, KindSet set);
// Every kind of `set`, in that end's own order.
std::span<const CompanionMessageType> kindsOf(KindSet set);

}  // namespace tessik::companion
