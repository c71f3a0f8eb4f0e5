#pragma once

// The rule and deep-link commands. Adding and removing rules is never answered; after
// every change the whole rules state goes out as "event.rulesChange", so the client can
// list what is in force and remove what it added (by the `id` it chose, when it chose one).

#include "network/ProbeRules.h"

#include "companion/CompanionMessage.h"
#include "simkit/net/Url.h"

#include <functional>

namespace tessik::probe {

class ProbeRuleCommands {
public:
    using Sender = std::function<void(const companion::CompanionMessage&)>;

    ProbeRuleCommands(ProbeMockRules& mocks, ProbeInterceptRules& intercepts, Sender send);

    // True when `message` is one of the four rule commands (also when its payload does not
    // decode and it is dropped).
    bool handle(const companion::CompanionMessage& message);

private:
    void addMockRule(const companion::CompanionMessage& command);
    void addInterceptRule(const companion::CompanionMessage& command);
    template <typename Store>
    void removeRule(Store& store, const companion::CompanionMessage& command);
    void reportRules();

    ProbeMockRules& mocks_;
    ProbeInterceptRules& intercepts_;
    Sender send_;
};

// "command.fireDeepLink": asks the app to open the command's URL; a text that is no URL is
// logged and ignored. Whether the app handles the URL is not observed.
void fireDeepLink(const companion::CompanionMessage& command, const std::function<void(const simkit::net::Url&)>& open);

}  // namespace tessik::probe
