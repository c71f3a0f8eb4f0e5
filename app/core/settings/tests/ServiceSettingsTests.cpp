// The service settings: their defaults, their own keys, and download hosts that are http(s)
// addresses only.

#include "core/settings/ServiceSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace varnel {
namespace {

TEST(ServiceSettingsTest, DefaultsAndOwnKeys) {
    MemoryDefaultsStore defaults;
    ServiceSettings services(defaults);
    EXPECT_FALSE(services.hasBackend());
    EXPECT_EQ(services.linearMCPURL(), "https://mcp.linear.app/mcp");
    services.setBackendURL("https://backend.example");
    EXPECT_TRUE(services.hasBackend());
    EXPECT_EQ(defaults.text("service.backendURL"), "https://backend.example");
}

// Mended: a host of "-K<path>" reached curl as an option (it read a config file and wrote a
// file). Only http(s) addresses count; anything else is no host, so nothing is downloaded.
TEST(ServiceSettingsTest, DownloadHostsAreHttpAddressesOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://github.com", "https://github.com"},
        {"http://mirror.example:8080", "http://mirror.example:8080"},
        {"-K/home/me/.curlrc", ""},
        {"--output=/tmp/x", ""},
        {"file:///etc/passwd", ""},
        {"https://a b", ""},
        {"https://a\nb", ""},
        {"", ""},
    };
    for (const auto& [stored, used] : cases) {
        SCOPED_TRACE(stored);
        MemoryDefaultsStore defaults;
        ServiceSettings services(defaults);
        services.setFridaDownloadHost(stored);
        services.setAndroidCLIInstallerHost(stored);
        EXPECT_EQ(services.fridaDownloadHost(), used);
        EXPECT_EQ(services.androidCLIInstallerHost(), used);
    }
}

}  // namespace
}  // namespace varnel
