// The app's classes, registered while the library loads.
#include "simkit/ClassRegistry.h"

#include <cstdlib>
#include <cstring>

namespace sampleapp {
namespace {

const bool kRegistered = [] {
    auto& registry = simkit::ClassRegistry::shared();
    for (const char* name : {"SampleApp.LoginViewController", "SampleApp.ProductListViewController",
             "SampleApp.ProductDetailViewController", "SampleApp.CartViewController", "SampleApp.HelpViewController",
             "SampleApp.PromotionsViewController"})
        registry.add(name);
    // SAMPLE_APP_EMBED_COMPANION=1: the app carries its own companion server class.
    const char* flag = std::getenv("SAMPLE_APP_EMBED_COMPANION");
    if (flag && std::strcmp(flag, "1") == 0)
        registry.add("Tessik.CompanionServer");
    return true;
}();

}  // namespace
}  // namespace sampleapp
