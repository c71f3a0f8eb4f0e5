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

// A record that cannot be encoded (a float that is not finite is written as 0, so none
// today) is left out of the list rather than breaking its JSON.
template <typename Rule>
std::string recordJson(const Rule& rule) {
    auto text = json::encodeText(transferable(rule));
    return text ? std::move(*text) : std::string();
}

}  // namespace

template <typename Rule>
void RuleStore<Rule>::replaceList(Entries entries) {
    auto text = std::make_shared<std::string>("[");
    std::size_t size = 2;
    for (const auto& entry : entries) size += entry->json.size() + 1;
    text->reserve(size);
    for (const auto& entry : entries) {
        if (entry->json.empty()) continue;
        if (text->size() > 1) *text += ',';
        *text += entry->json;
    }
    *text += ']';
    list_ = std::make_shared<const List>(List{std::move(entries), std::move(text)});
}

template <typename Rule>
void RuleStore<Rule>::addRule(Rule rule) {
    auto entry = std::make_shared<const Entry>(
        Entry{rule, UrlPattern(rule.urlPattern, rule.matchMode, rule.httpMethod), recordJson(rule)});
    {
        std::lock_guard lock(mutex_);
        auto next = list_->entries;
        next.push_back(entry);
        replaceList(std::move(next));
    }
    logLine(addedLine(rule));
    if (!entry->pattern.isUsable())
        logLine("[TessikProbe] Rule \"" + rule.name + "\" never matches: its regular expression does not compile: " +
                rule.urlPattern);
}

template <typename Rule>
bool RuleStore<Rule>::removeRule(const Uuid& id) {
    std::lock_guard lock(mutex_);
    auto next = list_->entries;
    auto removed = std::erase_if(next, [&id](const auto& entry) { return entry->rule.id == id; });
    if (removed > 0) replaceList(std::move(next));
    return removed > 0;
}

template <typename Rule>
std::shared_ptr<const typename RuleStore<Rule>::List> RuleStore<Rule>::list() const {
    std::lock_guard lock(mutex_);
    return list_;
}

template <typename Rule>
std::shared_ptr<const std::string> RuleStore<Rule>::listJson() const {
    return list()->json;
}

template <typename Rule>
std::optional<Rule> RuleStore<Rule>::findMatch(const RequestKey& request) const {
    auto taken = list();
    const auto* list = &taken->entries;
    // The cheap comparisons first; then only regular expressions older than the first
    // cheap match can still win.
    auto firstCheap = list->size();
    for (std::size_t i = 0; i < list->size(); ++i) {
        const auto& pattern = (*list)[i]->pattern;
        if (!pattern.isRegex() && pattern.matches(request)) {
            firstCheap = i;
            break;
        }
    }
    for (std::size_t i = 0; i < firstCheap; ++i) {
        const auto& pattern = (*list)[i]->pattern;
        if (pattern.isRegex() && pattern.matches(request)) return (*list)[i]->rule;
    }
    if (firstCheap < list->size()) return (*list)[firstCheap]->rule;
    return std::nullopt;
}

template <typename Rule>
std::vector<Rule> RuleStore<Rule>::rules() const {
    auto list = this->list();
    std::vector<Rule> result;
    result.reserve(list->entries.size());
    for (const auto& entry : list->entries) result.push_back(entry->rule);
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

std::string rulesStateJson(const ProbeMockRules& mocks, const ProbeInterceptRules& intercepts) {
    // The members in the order the record writes them; no rewrite rules.
    auto mockList = mocks.listJson();
    auto interceptList = intercepts.listJson();
    std::string text;
    text.reserve(mockList->size() + interceptList->size() + 64);
    text += R"({"rewriteRules":[],"mockRules":)";
    text += *mockList;
    text += R"(,"interceptRules":)";
    text += *interceptList;
    text += '}';
    return text;
}

}  // namespace tessik::probe
