#include "network/ProbeRules.h"

#include "ProbeLog.h"

#include <algorithm>

namespace tessik::probe {

using companion::TransferableInterceptRule;
using companion::TransferableMockRule;
using companion::TransferableRulesState;

namespace {

std::string methodText(const std::optional<std::string>& method) { return method.value_or("ANY"); }

std::string addedLine(const MockRule& rule) {
    return "[TessikProbe] Mock rule added: " + methodText(rule.httpMethod) + " " + rule.urlPattern + " \u2192 " +
           std::to_string(rule.statusCode);
}

std::string addedLine(const InterceptRule& rule) {
    return "[TessikProbe] Intercept rule added: " + methodText(rule.httpMethod) + " " + rule.urlPattern;
}

// Bytes of the same type as the buffer's, so the copy is one block move, not byte by byte.
void appendText(Bytes& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    out.insert(out.end(), bytes, bytes + text.size());
}

// A record that cannot be encoded (a float that is not finite is written as 0, so none
// today) is left out of the list rather than breaking its JSON.
template <typename Rule>
std::string recordJson(const Rule& rule) {
    auto text = json::encodeText(transferable(rule));
    return text ? std::move(*text) : std::string();
}

}  // namespace

template <typename Rule>
void RuleStore<Rule>::replace(Entries entries) {
    // Called under the lock: changes are rare, and the index of a thousand rules takes
    // well under a millisecond to build.
    std::vector<std::string_view> requiredTexts;
    requiredTexts.reserve(entries.size());
    for (const auto& entry : entries) requiredTexts.push_back(entry->pattern.requiredText());
    auto index = RuleIndex(requiredTexts);
    snapshot_ = std::make_shared<const Snapshot>(Snapshot{std::move(entries), std::move(index)});
}

template <typename Rule>
void RuleStore<Rule>::addRule(Rule rule) {
    auto entry = std::make_shared<const Entry>(
        Entry{rule, UrlPattern(rule.urlPattern, rule.matchMode, rule.httpMethod), recordJson(rule)});
    {
        std::lock_guard lock(mutex_);
        auto next = snapshot_->entries;
        next.push_back(entry);
        replace(std::move(next));
    }
    logLine(addedLine(rule));
    if (!entry->pattern.isUsable())
        logLine("[TessikProbe] Rule \"" + rule.name + "\" never matches: its regular expression does not compile: " +
                rule.urlPattern);
}

template <typename Rule>
bool RuleStore<Rule>::removeRule(const Uuid& id) {
    std::lock_guard lock(mutex_);
    auto next = snapshot_->entries;
    auto removed = std::erase_if(next, [&id](const auto& entry) { return entry->rule.id == id; });
    if (removed > 0) replace(std::move(next));
    return removed > 0;
}

template <typename Rule>
std::shared_ptr<const typename RuleStore<Rule>::Snapshot> RuleStore<Rule>::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

template <typename Rule>
void RuleStore<Rule>::appendListJson(Bytes& out) const {
    auto taken = snapshot();
    std::size_t size = 2;
    for (const auto& entry : taken->entries) size += entry->json.size() + 1;
    out.reserve(out.size() + size);
    out.push_back('[');
    bool first = true;
    for (const auto& entry : taken->entries) {
        if (entry->json.empty()) continue;
        if (!first) out.push_back(',');
        first = false;
        appendText(out, entry->json);
    }
    out.push_back(']');
}

template <typename Rule>
std::optional<Rule> RuleStore<Rule>::findMatch(const RequestKey& request) const {
    auto taken = snapshot();
    const auto& list = taken->entries;
    if (list.empty()) return std::nullopt;
    thread_local std::vector<std::uint32_t> candidates;
    taken->index.candidates(request.url(), candidates);
    // The cheap comparisons first; then only regular expressions older than the first
    // cheap match can still win.
    auto firstCheap = candidates.size();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& pattern = list[candidates[i]]->pattern;
        if (!pattern.isRegex() && pattern.matches(request)) {
            firstCheap = i;
            break;
        }
    }
    for (std::size_t i = 0; i < firstCheap; ++i) {
        const auto& entry = list[candidates[i]];
        if (entry->pattern.isRegex() && entry->pattern.matches(request)) return entry->rule;
    }
    if (firstCheap < candidates.size()) return list[candidates[firstCheap]]->rule;
    return std::nullopt;
}

template <typename Rule>
std::vector<Rule> RuleStore<Rule>::rules() const {
    auto taken = snapshot();
    std::vector<Rule> result;
    result.reserve(taken->entries.size());
    for (const auto& entry : taken->entries) result.push_back(entry->rule);
    return result;
}

template class RuleStore<MockRule>;
template class RuleStore<InterceptRule>;

ProbeMockRules& ProbeMockRules::shared() {
    // Never destroyed: loading threads may still look up rules while the process exits.
    static auto* store = new ProbeMockRules;
    return *store;
}

ProbeInterceptRules& ProbeInterceptRules::shared() {
    static auto* store = new ProbeInterceptRules;
    return *store;
}

TransferableMockRule transferable(const MockRule& rule) {
    return {rule.id, rule.name, {rule.matchMode, rule.urlPattern}, rule.httpMethod, rule.statusCode, rule.responseHeaders,
            bytesFromString(rule.responseBody), true, rule.createdAt};
}

TransferableInterceptRule transferable(const InterceptRule& rule) {
    return {rule.id, rule.name, {rule.matchMode, rule.urlPattern}, rule.httpMethod, true, rule.createdAt};
}

TransferableRulesState rulesState(const ProbeMockRules& mocks, const ProbeInterceptRules& intercepts) {
    TransferableRulesState state;
    for (const auto& rule : mocks.rules()) state.mockRules.push_back(transferable(rule));
    for (const auto& rule : intercepts.rules()) state.interceptRules.push_back(transferable(rule));
    return state;
}

Bytes rulesStatePayload(const ProbeMockRules& mocks, const ProbeInterceptRules& intercepts) {
    // The members in the order the record writes them; no rewrite rules.
    Bytes payload;
    appendText(payload, R"({"rewriteRules":[],"mockRules":)");
    mocks.appendListJson(payload);
    appendText(payload, R"(,"interceptRules":)");
    intercepts.appendListJson(payload);
    payload.push_back('}');
    return payload;
}

}  // namespace tessik::probe
