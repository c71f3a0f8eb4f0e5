#pragma once

// Addresses and identifiers of the outside services, as settings of their own keys (never
// built into the code, untouched by UserSettings::reset()). An empty backend address means
// there is no backend: the calls that need it are skipped. Main thread only, like the
// store: background work gets the values it needs copied.

#include "core/platform/DefaultsStore.h"
#include "core/platform/HttpClient.h"

#include <string>

namespace varnel {

class ServiceSettings {
public:
    static constexpr char kBackendURLKey[] = "service.backendURL";
    static constexpr char kBackendAnonKeyKey[] = "service.backendAnonKey";
    static constexpr char kAnalyticsAppIdKey[] = "service.analyticsAppId";
    static constexpr char kLinearMCPURLKey[] = "service.linearMCPURL";
    static constexpr char kFridaDownloadHostKey[] = "service.fridaDownloadHost";
    static constexpr char kAndroidCLIInstallerHostKey[] = "service.androidCLIInstallerHost";
    static constexpr char kFridaServerSumsKey[] = "service.fridaServerSHA256";
    static constexpr char kMessagesAPIURLKey[] = "service.messagesAPIURL";
    static constexpr char kDownloadPageURLKey[] = "service.downloadPageURL";
    static constexpr char kAPIKeyConsoleURLKey[] = "service.apiKeyConsoleURL";
    static constexpr char kWebsiteURLKey[] = "service.websiteURL";

    static constexpr char kDefaultLinearMCPURL[] = "https://mcp.linear.app/mcp";
    static constexpr char kDefaultFridaDownloadHost[] = "https://github.com";
    // None by default: nothing is downloaded until a user names the installer's address.
    static constexpr char kDefaultAndroidCLIInstallerHost[] = "";
    static constexpr char kDefaultMessagesAPIURL[] = "https://api.anthropic.com";
    // The setup section of the product's web site, where new versions are downloaded.
    static constexpr char kDefaultDownloadPageURL[] = "https://varnel.app/#setup";
    // Where users get an Anthropic API key (the onboarding's link appends /settings/keys).
    static constexpr char kDefaultAPIKeyConsoleURL[] = "https://console.anthropic.com";
    // The product's web site, opened by the About section.
    static constexpr char kDefaultWebsiteURL[] = "https://varnel.app";

    explicit ServiceSettings(DefaultsStore& defaults) : defaults_(defaults) {}

    std::string backendURL() const { return text(kBackendURLKey, ""); }
    std::string backendAnonKey() const { return text(kBackendAnonKeyKey, ""); }
    std::string analyticsAppId() const { return text(kAnalyticsAppIdKey, ""); }
    std::string linearMCPURL() const { return text(kLinearMCPURLKey, kDefaultLinearMCPURL); }
    // The download hosts reach curl: anything but an http(s) address (a hand edit such as
    // "-K<file>") counts as no host, and nothing is downloaded.
    std::string fridaDownloadHost() const { return httpOnly(text(kFridaDownloadHostKey, kDefaultFridaDownloadHost)); }
    std::string androidCLIInstallerHost() const {
        return httpOnly(text(kAndroidCLIInstallerHostKey, kDefaultAndroidCLIInstallerHost));
    }
    // The pinned sums of frida-server archives, one "<version> <architecture> <SHA-256>" per
    // line; none built in, so a download runs only once the user approved its shown sum.
    std::string fridaServerSums() const { return text(kFridaServerSumsKey, ""); }
    // The Anthropic Messages API's base address (the direct runner appends /v1/messages).
    std::string messagesAPIURL() const { return text(kMessagesAPIURLKey, kDefaultMessagesAPIURL); }
    std::string downloadPageURL() const { return text(kDownloadPageURLKey, kDefaultDownloadPageURL); }
    std::string apiKeyConsoleURL() const { return text(kAPIKeyConsoleURLKey, kDefaultAPIKeyConsoleURL); }
    std::string websiteURL() const { return text(kWebsiteURLKey, kDefaultWebsiteURL); }
    bool hasBackend() const { return !backendURL().empty(); }

    void setBackendURL(const std::string& value) { defaults_.set(kBackendURLKey, value); }
    void setBackendAnonKey(const std::string& value) { defaults_.set(kBackendAnonKeyKey, value); }
    void setAnalyticsAppId(const std::string& value) { defaults_.set(kAnalyticsAppIdKey, value); }
    void setLinearMCPURL(const std::string& value) { defaults_.set(kLinearMCPURLKey, value); }
    void setFridaDownloadHost(const std::string& value) { defaults_.set(kFridaDownloadHostKey, value); }
    void setAndroidCLIInstallerHost(const std::string& value) { defaults_.set(kAndroidCLIInstallerHostKey, value); }
    void setFridaServerSums(const std::string& value) { defaults_.set(kFridaServerSumsKey, value); }
    void setMessagesAPIURL(const std::string& value) { defaults_.set(kMessagesAPIURLKey, value); }
    void setWebsiteURL(const std::string& value) { defaults_.set(kWebsiteURLKey, value); }

private:
    std::string text(const char* key, const char* fallback) const { return defaults_.text(key).value_or(fallback); }
    static std::string httpOnly(std::string address) { return isHttpAddress(address) ? address : std::string(); }

    DefaultsStore& defaults_;
};

}  // namespace varnel
