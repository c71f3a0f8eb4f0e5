#pragma once

// The two process-wide rule stores that change the app's HTTP traffic: mock rules answer
// matching requests themselves, intercept rules refuse them. Rules live in memory, in the
// order they were added; the first match wins. Each store has its own lock, held only to
// swap or copy its list: patterns are compiled when a rule is added and matched outside
// the lock, so a slow pattern never holds up the commands that change the rules. A request
// tries only the rules the index says it can match, so a thousand rules cost it little
// more than ten.
//
// Each rule is also kept in the JSON its record travels as, written once when it is added:
// the rules event after a change is put together from those texts, encoding nothing but
// the added rule.

#include "network/RuleIndex.h"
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
    // Appends the JSON array of the rules' records, oldest first, as the rules event writes it.
    void appendListJson(Bytes& out) const;

private:
    struct Entry {
        Rule rule;
        UrlPattern pattern;
        std::string json;  // the rule's record
    };
    using Entries = std::vector<std::shared_ptr<const Entry>>;
    struct Snapshot {
        Entries entries;
        RuleIndex index;
    };

    std::shared_ptr<const Snapshot> snapshot() const;
    void replace(Entries entries);

    mutable std::mutex mutex_;
    // Replaced whole on every change, so a lookup works on the list it took.
    std::shared_ptr<const Snapshot> snapshot_ = std::make_shared<const Snapshot>();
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
// The JSON of rulesState(), put together from the texts the stores keep: the rules event's payload.
Bytes rulesStatePayload(const ProbeMockRules& mocks, const ProbeInterceptRules& intercepts);

}  // namespace tessik::probe
