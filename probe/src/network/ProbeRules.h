#pragma once

// The two process-wide rule stores that change the app's HTTP traffic: mock rules answer
// matching requests themselves, intercept rules refuse them. Rules live in memory, in the
// order they were added; the first match wins. Each store has its own lock, held only to
// swap or copy its list: patterns are compiled when a rule is added and matched outside
// the lock, so a slow pattern never holds up the commands that change the rules.
//
// Each rule is also kept in the JSON its record travels as, written once when it is added,
// and each store keeps its list's JSON: a change re-encodes nothing but the added rule, and
// the other store's list is not touched at all.

#include "network/UrlPattern.h"

#include "common/JsonCoding.h"
#include "companion/models/FullSyncPayload.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessik::probe {

struct MockRule {
    Uuid id;
    std::string name;
    std::string urlPattern;
    std::string matchMode;                  // "prefix", "regex", anything else: contains
    std::optional<std::string> httpMethod;  // absent or empty: any method
    std::int64_t statusCode = 200;
    std::string responseBody;
    json::StringMap responseHeaders;
    Date createdAt;
};

struct InterceptRule {
    Uuid id;
    std::string name;
    std::string urlPattern;
    std::string matchMode;
    std::optional<std::string> httpMethod;
    Date createdAt;
};

template <typename Rule>
class RuleStore {
public:
    RuleStore() = default;
    RuleStore(const RuleStore&) = delete;
    RuleStore& operator=(const RuleStore&) = delete;

    // Appends `rule` and writes its diagnostic line (also one when its regular expression
    // does not compile: such a rule stays and never matches).
    void addRule(Rule rule);
    // Removes every rule with `id`; false when there was none.
    bool removeRule(const Uuid& id);
    // A copy of the oldest rule that matches `request`.
    std::optional<Rule> findMatch(const RequestKey& request) const;
    // The rules, oldest first.
    std::vector<Rule> rules() const;
    // The JSON array of the rules' records, oldest first, as the rules event writes it.
    std::shared_ptr<const std::string> listJson() const;

private:
    struct Entry {
        Rule rule;
        UrlPattern pattern;
        std::string json;  // the rule's record
    };
    using Entries = std::vector<std::shared_ptr<const Entry>>;
    struct List {
        Entries entries;
        std::shared_ptr<const std::string> json;
    };

    std::shared_ptr<const List> list() const;
    // Makes `entries` the list; under the lock.
    void replaceList(Entries entries);

    mutable std::mutex mutex_;
    // Replaced whole on every change, so a lookup works on the list it took.
    std::shared_ptr<const List> list_ = std::make_shared<const List>(List{{}, std::make_shared<const std::string>("[]")});
};

class ProbeMockRules : public RuleStore<MockRule> {
public:
    static ProbeMockRules& shared();
};

class ProbeInterceptRules : public RuleStore<InterceptRule> {
public:
    static ProbeInterceptRules& shared();
};

// A rule as the record the full sync and the rules event carry (every rule is enabled).
companion::TransferableMockRule transferable(const MockRule& rule);
companion::TransferableInterceptRule transferable(const InterceptRule& rule);

// The live rules in those records (no rewrite rules).
companion::TransferableRulesState rulesState(const ProbeMockRules& mocks, const ProbeInterceptRules& intercepts);
// The JSON of rulesState(), made from the lists the stores keep.
std::string rulesStateJson(const ProbeMockRules& mocks, const ProbeInterceptRules& intercepts);

}  // namespace tessik::probe
