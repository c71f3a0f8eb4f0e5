/*
 * Applies the commands that add and remove mock and intercept rules, and opens deep links. handle
 * picks the method by type; each decodes its payload, changes one store and ends in reportRules,
 * which sends the state of both stores. A payload that does not decode changes nothing and sends
 * no event. fireDeepLink stands apart and touches no rules.
 */
#include "server/ProbeRuleCommands.h"

#include "ProbeLog.h"

#include "common/Characters.h"
#include "companion/models/Commands.h"
#include "companion/models/ProbeCommands.h"

namespace tessik::probe {

using companion::CompanionMessage;
using companion::CompanionMessageType;

namespace {

constexpr std::size_t kNamedPatternCharacters = 30;

// Kind "Mock" with the pattern "/api/users" gives "Mock /api/users"; only a pattern over the limit
// is cut.
std::string defaultName(const char* kind, const std::string& pattern) {
    return std::string(kind) + " " + firstCharacters(pattern, kNamedPatternCharacters);
}

}  // namespace

ProbeRuleCommands::ProbeRuleCommands(ProbeMockRules& mocks, ProbeInterceptRules& intercepts, Sender send)
    : mocks_(mocks), intercepts_(intercepts), send_(std::move(send)) {}

bool ProbeRuleCommands::handle(const CompanionMessage& message) {
    switch (message.type) {
    case CompanionMessageType::commandAddMockRule:
        addMockRule(message);
        return true;
    case CompanionMessageType::commandRemoveMockRule:
        removeRule(mocks_, message);
        return true;
    case CompanionMessageType::commandAddInterceptRule:
        addInterceptRule(message);
        return true;
    case CompanionMessageType::commandRemoveInterceptRule:
        removeRule(intercepts_, message);
        return true;
    default:
        return false;
    }
}

// A command with nothing but a urlPattern gives a "contains" rule that answers 200 with the body
// "{}" as JSON. Headers sent by the client replace the default map whole, so a client that sends
// its own has to include Content-Type if it wants one.
void ProbeRuleCommands::addMockRule(const CompanionMessage& command) {
    auto decoded = command.decodePayload<companion::AddMockCmd>();
    if (!decoded) return;
    auto& cmd = *decoded;
    mocks_.addRule(MockRule{cmd.id.value_or(Uuid::random()), cmd.name.value_or(defaultName("Mock", cmd.urlPattern)),
                            cmd.urlPattern, cmd.matchMode.value_or("contains"), cmd.httpMethod, cmd.statusCode.value_or(200),
                            cmd.responseBody.value_or("{}"),
                            cmd.responseHeaders.value_or(json::StringMap{{"Content-Type", "application/json"}}),
                            Date::now()});
    reportRules();
}

void ProbeRuleCommands::addInterceptRule(const CompanionMessage& command) {
    auto decoded = command.decodePayload<companion::AddInterceptCmd>();
    if (!decoded) return;
    auto& cmd = *decoded;
    intercepts_.addRule(InterceptRule{cmd.id.value_or(Uuid::random()),
                                      cmd.name.value_or(defaultName("Intercept", cmd.urlPattern)), cmd.urlPattern,
                                      cmd.matchMode.value_or("contains"), cmd.httpMethod, Date::now()});
    reportRules();
}

// Works for both stores, as each has a removeRule that takes a Uuid. An id that does not parse
// ends here silently; one that parses is followed by a report, whether or not a rule had it.
template <typename Store>
void ProbeRuleCommands::removeRule(Store& store, const CompanionMessage& command) {
    auto decoded = command.decodePayload<companion::RemoveCmd>();
    if (!decoded) return;
    auto id = Uuid::fromString(decoded->ruleId);
    if (!id) return;
    store.removeRule(*id);
    reportRules();
}

// Because the event carries the whole state, a newer one makes an older one needless. ProbeServer
// relies on this when a client falls behind and holds only the latest.
void ProbeRuleCommands::reportRules() {
    // Put together from the rules' kept JSON: a copy, not an encoding of every rule.
    send_(CompanionMessage{CompanionMessageType::eventRulesChange, rulesStatePayload(mocks_, intercepts_), Date::now(),
                           std::nullopt});
}

// A payload that does not decode is dropped without a log line, unlike a decoded text that is no
// URL. open runs at most once, before this returns.
void fireDeepLink(const CompanionMessage& command, const std::function<void(const simkit::net::Url&)>& open) {
    auto decoded = command.decodePayload<companion::FireDeepLinkCommand>();
    if (!decoded) return;
    auto url = simkit::net::Url::parse(decoded->url);
    if (!url) {
        logLine("[TessikProbe] Deep link ignored, not a URL: " + decoded->url);
        return;
    }
    open(*url);
}

}  // namespace tessik::probe
