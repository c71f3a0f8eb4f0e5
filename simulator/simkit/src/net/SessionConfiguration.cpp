#include "simkit/net/SessionConfiguration.h"

#include "simkit/HookPoints.h"
#include "simkit/MethodTable.h"

namespace simkit::net {
namespace {

using Factory = std::shared_ptr<SessionConfiguration>();

// The factories are in the method table from the moment simkit is loaded, before any
// library loaded with the app looks them up.
const bool kFactoriesRegistered = [] {
    auto& table = MethodTable::shared();
    table.add<Factory>(hooks::kSessionConfigurationClass, hooks::kDefaultSessionConfiguration,
        [] { return SessionConfiguration::create(SessionConfiguration::Kind::Default); });
    table.add<Factory>(hooks::kSessionConfigurationClass, hooks::kEphemeralSessionConfiguration,
        [] { return SessionConfiguration::create(SessionConfiguration::Kind::Ephemeral); });
    return true;
}();

}  // namespace

std::shared_ptr<SessionConfiguration> SessionConfiguration::defaultConfiguration()
{
    return MethodTable::shared().call<Factory>(hooks::kSessionConfigurationClass, hooks::kDefaultSessionConfiguration);
}

std::shared_ptr<SessionConfiguration> SessionConfiguration::ephemeralConfiguration()
{
    return MethodTable::shared().call<Factory>(hooks::kSessionConfigurationClass, hooks::kEphemeralSessionConfiguration);
}

std::shared_ptr<SessionConfiguration> SessionConfiguration::create(Kind kind)
{
    return std::make_shared<SessionConfiguration>(kind);
}

}  // namespace simkit::net
