// The rule commands a client sends and the matching they drive: the first byte picks the
// command, the rest is its payload; whatever was added is then matched against URLs, the
// input's own text among them, within the regular expressions' time limit.
#include "network/ProbeRules.h"
#include "server/ProbeRuleCommands.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessik;
    using companion::CompanionMessageType;
    constexpr std::array kKinds = {CompanionMessageType::commandAddMockRule, CompanionMessageType::commandAddInterceptRule,
                                   CompanionMessageType::commandRemoveMockRule,
                                   CompanionMessageType::commandRemoveInterceptRule};
    if (size == 0) return 0;
    probe::ProbeMockRules mocks;
    probe::ProbeInterceptRules intercepts;
    std::size_t events = 0;
    probe::ProbeRuleCommands commands(mocks, intercepts, [&events](const companion::CompanionMessage&) { ++events; });

    auto message = companion::CompanionMessage::empty(kKinds[data[0] % kKinds.size()]);
    message.payload.assign(data + 1, data + size);
    if (!commands.handle(message)) std::abort();
    if (events > 1) std::abort();

    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const auto& url : {std::string("https://shop.example/api/v1/products?page=2"), text}) {
        for (const char* method : {"GET", "post"}) {
            probe::RequestKey key(url, method);
            auto mock = mocks.findMatch(key);
            auto intercept = intercepts.findMatch(key);
            if (mock && mocks.rules().empty()) std::abort();
            if (intercept && intercepts.rules().empty()) std::abort();
        }
    }
    return 0;
}
