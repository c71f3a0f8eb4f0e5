/*
 * Lists the app's rewrite, mock and intercept rules, and adds or removes mock and intercept rules.
 * Adding and removing follow one path: validate the arguments, send a raw command that carries the
 * rule's id, then wait until the reported list does or does not hold that id. The templates let
 * the same search, wait and removal code serve different rule types, with a pointer to member
 * choosing the list in the reported state. A wait that runs out gives an answer saying what was
 * asked, not that it happened.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"
#include "common/Characters.h"

#include <fmt/format.h>

#include <algorithm>

namespace tessik::mcp::tools {

namespace {

// Counts characters, not bytes, and limits just the pattern's share of a default name; the "Mock "
// or "Intercept " before it comes on top.
constexpr std::size_t kPatternCharactersInName = 30;

std::string_view enabledMark(bool enabled) { return enabled ? "✅" : "❌"; }

// The rule type needs `isEnabled`, `name` and `id`; whatever differs between kinds comes from
// `describe`. An empty list adds no heading, so the answer shows just the kinds that have rules.
template <typename Rule, typename Describe>
void appendSection(std::vector<std::string>& lines, std::string_view heading, const std::vector<Rule>& rules,
                   Describe describe) {
    if (rules.empty()) return;
    lines.push_back(fmt::format("{} ({}):", heading, rules.size()));
    // The id is what the remove tools take.
    for (const auto& rule : rules)
        lines.push_back(fmt::format("  {} {}: {} (id: {})", enabledMark(rule.isEnabled), rule.name, describe(rule),
                                    rule.id.toString()));
}

// The command's httpMethod key is present even without a method, holding JSON null; the answers
// word that case as "ANY".
json::Json methodOrNull(const std::optional<std::string>& method) {
    return method ? json::Json(*method) : json::Json(nullptr);
}

// The rule's identity goes with the command, so the agent can remove what it added.
std::string ruleIdLine(const Uuid& id) { return "Rule id: " + id.toString(); }

template <typename Rule>
bool lists(const std::vector<Rule>& rules, const Uuid& id) {
    return std::any_of(rules.begin(), rules.end(), [&](const Rule& rule) { return rule.id == id; });
}

// Rules are added and removed by the app: each answer waits for the app's rules list to
// show the change, so what the agent is told is what the next tessik_get_rules lists.
template <typename Rule>
bool waitForListing(const ToolCall& call, std::vector<Rule> client::ReportedAppState::*list, const Uuid& id,
                    bool listed) {
    // `listed` is the wanted outcome: true waits for the id to appear, false for it to be gone.
    // The list is read from each state handed to the predicate, not from a copy taken before the
    // command.
    return call.client.waitForState(
        [&](const client::ReportedAppState& state) { return lists(state.*list, id) == listed; }, call.waits.request);
}

// `kind` is written with a capital, as in "Mock", for the start of the success message, and is
// lowered for use inside a sentence. `list` must be the list that `command` acts on, or the wait
// watches the wrong rules.
template <typename Rule>
std::string removeRule(const ToolCall& call, std::string_view kind, std::string_view command,
                       std::vector<Rule> client::ReportedAppState::*list) {
    auto ruleId = call.args.text("rule_id").value_or("");
    // An empty id is refused before the search, since an empty beginning would fit every rule.
    if (ruleId.empty()) return "Error: rule_id is required";
    // The whole id or its beginning, in either case, as tessik_get_rules lists it.
    auto rules = call.client.state().*list;
    const auto* rule = findByIdPrefix(rules, uppercased(ruleId));
    if (rule == nullptr)
        return fmt::format("No {} rule with id {}. Use tessik_get_rules to see each rule's id.", lowercased(kind), ruleId);
    // From here on the full id is used, even if the agent gave just its beginning, so the command
    // and the wait concern exactly the rule that was found.
    auto id = rule->id;
    call.client.sendRawCommand(command, {{"ruleId", id.toString()}});
    if (!waitForListing(call, list, id, false))
        return notConfirmed(fmt::format("Asked the app to remove {} rule {}", lowercased(kind), id.toString()),
                            call.waits.request) +
               "; tessik_get_rules still lists it.";
    return fmt::format("{} rule removed: {}", kind, id.toString());
}

}  // namespace

std::string rules(const ToolCall& call) {
    auto state = call.client.state();
    // Without this check three skipped sections would leave an empty answer.
    if (state.rewriteRules.empty() && state.mockRules.empty() && state.interceptRules.empty())
        return "No rules configured.";
    std::vector<std::string> lines;
    appendSection(lines, "URL Rewrite Rules", state.rewriteRules, [](const companion::TransferableRewriteRule& rule) {
        return fmt::format("{}({}) → {}", rule.matchPattern.mode, rule.matchPattern.pattern, rule.replacementHost);
    });
    appendSection(lines, "Mock Rules", state.mockRules, [](const companion::TransferableMockRule& rule) {
        return fmt::format("{} → {}", rule.matchPattern.pattern, rule.mockStatusCode);
    });
    appendSection(lines, "Intercept Rules", state.interceptRules,
                  [](const companion::TransferableInterceptRule& rule) { return rule.matchPattern.pattern; });
    return joinLines(lines);
}

std::string addMockRule(const ToolCall& call) {
    auto pattern = call.args.text("url_pattern").value_or("");
    if (pattern.empty()) return "Error: url_pattern is required";
    // Without a status code the mock answers 200, and without a response body it sends an empty
    // JSON object.
    auto statusCode = call.args.integer("status_code").value_or(200);
    auto method = call.args.text("method");
    // A pattern of 40 characters gives a default name of "Mock " and its first 30; a name from the
    // agent is used uncut.
    auto name = call.args.text("name").value_or("Mock " + firstCharacters(pattern, kPatternCharactersInName));
    // The id is made here, before sending, so the wait can recognise this very rule even when
    // another has the same pattern and name.
    Uuid id = Uuid::random();
    call.client.sendRawCommand("command.addMockRule", {{"urlPattern", pattern},
                                                       {"statusCode", statusCode},
                                                       {"responseBody", call.args.text("response_body").value_or("{}")},
                                                       {"httpMethod", methodOrNull(method)},
                                                       {"name", name},
                                                       {"id", id.toString()}});
    // The id is given on a time-out as well: the command has been sent, so the rule may still
    // appear and the agent then needs the id to remove it.
    if (!waitForListing(call, &client::ReportedAppState::mockRules, id, true))
        return joinLines({notConfirmed("Sent the mock rule " + name + " to the app", call.waits.request) +
                              "; tessik_get_rules does not list it.",
                          ruleIdLine(id)});
    return joinLines({fmt::format("Mock rule added: {} {} → {} {}", method.value_or("ANY"), pattern, statusCode, name),
                      ruleIdLine(id)});
}

std::string addInterceptRule(const ToolCall& call) {
    auto pattern = call.args.text("url_pattern").value_or("");
    if (pattern.empty()) return "Error: url_pattern is required";
    auto method = call.args.text("method");
    auto name = call.args.text("name").value_or("Intercept " + firstCharacters(pattern, kPatternCharactersInName));
    Uuid id = Uuid::random();
    call.client.sendRawCommand("command.addInterceptRule", {{"urlPattern", pattern},
                                                            {"httpMethod", methodOrNull(method)},
                                                            {"name", name},
                                                            {"id", id.toString()}});
    // As with mock rules, the wait looks for the new id, here in the intercept list, and the id is
    // part of either answer.
    if (!waitForListing(call, &client::ReportedAppState::interceptRules, id, true))
        return joinLines({notConfirmed("Sent the intercept rule " + name + " to the app", call.waits.request) +
                              "; tessik_get_rules does not list it.",
                          ruleIdLine(id)});
    // Nothing approves a held request: the probe fails matching requests at once.
    return joinLines({fmt::format("Intercept rule added: {} {} — {}", method.value_or("ANY"), pattern, name),
                      "Matching requests now fail at once with an error (nothing holds them for approval).",
                      ruleIdLine(id)});
}

std::string removeMockRule(const ToolCall& call) {
    return removeRule(call, "Mock", "command.removeMockRule", &client::ReportedAppState::mockRules);
}

std::string removeInterceptRule(const ToolCall& call) {
    return removeRule(call, "Intercept", "command.removeInterceptRule", &client::ReportedAppState::interceptRules);
}

}  // namespace tessik::mcp::tools
