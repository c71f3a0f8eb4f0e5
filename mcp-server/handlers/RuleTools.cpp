/*
 * Lists the client's rewrite, mock and intercept rules, and adds or removes mock and intercept
 * rules by sending raw commands. Each handler first checks the connection, and those that change
 * something then check their required argument, so nothing is sent for a call that is refused. An
 * added rule gets a random id that travels in the command and is repeated in the answer; removal
 * takes that id back. Listing reads the client's state and sends no command.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"
#include "common/Characters.h"

#include <fmt/format.h>

namespace tessik::mcp::tools {

namespace {

// Limits the pattern part of a default rule name; the "Mock " or "Intercept " in front is not
// counted.
constexpr std::size_t kPatternCharactersInName = 30;

std::string_view enabledMark(bool enabled) { return enabled ? "✅" : "❌"; }

// Works for any rule type with isEnabled and name; describe supplies the text after the colon. An
// empty list adds no heading either. One enabled mock rule named Login gives "Mock Rules (1):" and
// then "  ✅ Login: /login → 200".
template <typename Rule, typename Describe>
void appendSection(std::vector<std::string>& lines, std::string_view heading, const std::vector<Rule>& rules,
                   Describe describe) {
    if (rules.empty()) return;
    lines.push_back(fmt::format("{} ({}):", heading, rules.size()));
    for (const auto& rule : rules)
        lines.push_back(fmt::format("  {} {}: {}", enabledMark(rule.isEnabled), rule.name, describe(rule)));
}

// A missing method is sent as an explicit JSON null, so the key is present in the command either
// way.
json::Json methodOrNull(const std::optional<std::string>& method) {
    return method ? json::Json(*method) : json::Json(nullptr);
}

// The rule's identity goes with the command, so the agent can remove what it added.
std::string ruleIdLine(const Uuid& id) { return "Rule id: " + id.toString(); }

// Shared by both removals: kind appears only in the answer, while command decides what is sent.
// The answer is built from the given id, not from a reply, so it confirms the sending and not that
// such a rule existed.
std::string removeRule(const ToolCall& call, std::string_view kind, std::string_view command) {
    if (!call.client.isConnected()) return std::string(client::kNotConnectedText);
    auto ruleId = call.args.text("rule_id").value_or("");
    if (ruleId.empty()) return "Error: rule_id is required";
    call.client.sendRawCommand(command, {{"ruleId", ruleId}});
    return fmt::format("{} rule removed: {}", kind, ruleId);
}

}  // namespace

std::string rules(const ToolCall& call) {
    if (!call.client.isConnected()) return std::string(client::kNotConnectedText);
    auto state = call.client.state();
    // Needed because appendSection writes nothing for an empty list, which would leave the whole
    // answer empty.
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

// With only url_pattern "/api/users" the answer reads "Mock rule added: ANY /api/users → 200 Mock
// /api/users". The defaults are status 200, body "{}" and a name made from the pattern.
std::string addMockRule(const ToolCall& call) {
    if (!call.client.isConnected()) return "Tessik not connected — mock rules require Tessik SDK in the app";
    auto pattern = call.args.text("url_pattern").value_or("");
    if (pattern.empty()) return "Error: url_pattern is required";
    auto statusCode = call.args.integer("status_code").value_or(200);
    auto method = call.args.text("method");
    // The default applies only when the argument is absent.
    auto name = call.args.text("name").value_or("Mock " + firstCharacters(pattern, kPatternCharactersInName));
    Uuid id = Uuid::random();
    // The id sent here must be the one named in the answer, or the agent could not remove the rule
    // later.
    call.client.sendRawCommand("command.addMockRule", {{"urlPattern", pattern},
                                                       {"statusCode", statusCode},
                                                       {"responseBody", call.args.text("response_body").value_or("{}")},
                                                       {"httpMethod", methodOrNull(method)},
                                                       {"name", name},
                                                       {"id", id.toString()}});
    // "ANY" is wording for the answer; the command itself carries null for a missing method.
    return joinLines({fmt::format("Mock rule added: {} {} → {} {}", method.value_or("ANY"), pattern, statusCode, name),
                      ruleIdLine(id)});
}

// Follows the same steps as addMockRule but has no response to describe, so neither a status code
// nor a body is sent.
std::string addInterceptRule(const ToolCall& call) {
    if (!call.client.isConnected()) return "Tessik not connected — intercept rules require Tessik SDK";
    auto pattern = call.args.text("url_pattern").value_or("");
    if (pattern.empty()) return "Error: url_pattern is required";
    auto method = call.args.text("method");
    auto name = call.args.text("name").value_or("Intercept " + firstCharacters(pattern, kPatternCharactersInName));
    Uuid id = Uuid::random();
    call.client.sendRawCommand("command.addInterceptRule", {{"urlPattern", pattern},
                                                            {"httpMethod", methodOrNull(method)},
                                                            {"name", name},
                                                            {"id", id.toString()}});
    return joinLines(
        {fmt::format("Intercept rule added: {} {} — {}", method.value_or("ANY"), pattern, name), ruleIdLine(id)});
}

std::string removeMockRule(const ToolCall& call) { return removeRule(call, "Mock", "command.removeMockRule"); }

std::string removeInterceptRule(const ToolCall& call) {
    return removeRule(call, "Intercept", "command.removeInterceptRule");
}

}  // namespace tessik::mcp::tools
