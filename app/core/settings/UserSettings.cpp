/*
 * Holds the user's settings in values_ and writes them through to the settings file, except the
 * API key, which belongs in the secret store and stays in the settings file only while that store
 * cannot save it. A setter changes the field, stores it and then announces it, in that order,
 * because store() takes what it writes from values_. The knowledge base depends on the bundle
 * identifier, so a new identifier loads another text. A background search looks for the claude
 * program when the configured path is unusable, and its late result is checked against the
 * object's lifetime and against newer searches.
 */
#include "core/settings/UserSettings.h"

#include "core/platform/Assign.h"
#include "core/platform/ConsoleLine.h"

#include "common/JsonCoding.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace varnel {

namespace {

// Indexed by the numeric value of Setting, so the order here must match the enum's: a name
// inserted in one place only would shift every later setting to a wrong key. The names are also
// what existing settings files contain, so renaming one loses its stored value.
constexpr std::array<std::string_view, 26> kKeys = {
    "hasCompletedOnboarding", "claudeCLIPath",    "testingMode",        "projectPath",      "selectedSimulatorUDID",
    "bundleIdentifier",       "androidPackageName", "androidAPKPath",   "androidEmulatorSerial", "devModeEnabled",
    "enableFigmaMCP",         "enableLinearMCP",  "enableSlackMCP",     "customMCPs",       "autoApproveFixes",
    "knowledgeBase",          "appShortcuts",     "selectedModel",      "maxTurns",         "testTimeoutMinutes",
    "analyticsEnabled",       "selectedAIProvider", "tessikMCPURL",     "selectedToolName", "anthropicAPIKey",
    "autorunWithoutConfirmation",
};

std::string key(Setting setting) { return std::string(settingKey(setting)); }

// Gives nullopt both for a missing entry and for one that does not decode; load() turns either
// into an empty list.
template <typename T>
std::optional<std::vector<T>> decodeList(const std::optional<tessik::Bytes>& data) {
    if (!data) return std::nullopt;
    auto list = tessik::json::decodeText<std::vector<T>>(tessik::stringFromBytes(*data));
    if (!list) return std::nullopt;
    return std::move(*list);
}

// Gives nullopt when the list cannot be encoded, and store() then leaves the previously saved list
// in place.
template <typename T>
std::optional<tessik::Bytes> encodeList(const std::vector<T>& list) {
    auto text = tessik::json::encodeText(list);
    if (!text) return std::nullopt;
    return tessik::bytesFromString(*text);
}

bool isExecutableFile(const std::string& path) {
    std::error_code error;
    // The regular-file test comes first because a directory usually passes X_OK too. With the
    // error code, a missing or unreachable path gives false instead of an exception.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string_view settingKey(Setting setting) { return kKeys[static_cast<std::size_t>(setting)]; }

std::string defaultTessikMCPURL() {
    const char* port = std::getenv("TESSIK_PORT");
    std::string digits = port ? port : "";
    bool valid = !digits.empty() && digits.size() <= 5 &&
                 digits.find_first_not_of("0123456789") == std::string::npos && std::stoi(digits) > 0 &&
                 std::stoi(digits) <= 65535;
    return valid ? "http://localhost:" + digits : kDefaultTessikMCPURL;
}

std::optional<std::string> SettingsSnapshot::effectiveProjectPath() const {
    // A project path stays saved while dev mode is off, but is not handed out until it is on
    // again.
    if (devModeEnabled && !projectPath.empty()) return projectPath;
    return std::nullopt;
}

// The order matters: migrateApiKey() compares the file's key with the one load() took from the
// secret store, and the search is skipped or started according to the path load() read.
UserSettings::UserSettings(Services services) : services_(std::move(services)) {
    load();
    migrateApiKey();
    startDiscovery(Adopt::intoEmptySetting);
}

// From here on a search still under way finds its guard ended and returns before it touches this
// object; its completion callback is then not run either.
UserSettings::~UserSettings() { lifetime_.end(); }

// Fills values_ directly, without the setters, so loading emits no signals and rewrites nothing
// but the legacy testing mode.
void UserSettings::load() {
    const DefaultsStore& defaults = services_.defaults;
    auto text = [&](Setting setting) { return defaults.text(key(setting)).value_or(""); };
    auto boolean = [&](Setting setting, bool fallback) { return defaults.boolean(key(setting)).value_or(fallback); };
    auto integer = [&](Setting setting, std::int64_t fallback) {
        return defaults.integer(key(setting)).value_or(fallback);
    };

    values_.hasCompletedOnboarding = boolean(Setting::hasCompletedOnboarding, false);
    values_.claudeCLIPath = text(Setting::claudeCLIPath);
    values_.projectPath = text(Setting::projectPath);
    values_.selectedSimulatorUDID = text(Setting::selectedSimulatorUDID);
    values_.bundleIdentifier = text(Setting::bundleIdentifier);
    values_.androidPackageName = text(Setting::androidPackageName);
    values_.androidAPKPath = text(Setting::androidAPKPath);
    values_.androidEmulatorSerial = text(Setting::androidEmulatorSerial);

    auto storedMode = testingModeFromRaw(text(Setting::testingMode));
    bool legacyDevMode = storedMode == TestingMode::devMode;
    // A stored "devMode" becomes simulatorOnly with devModeEnabled true, whatever the separate
    // flag says. An absent or unknown mode becomes simulatorOnly and leaves the flag as stored.
    values_.testingMode = legacyDevMode ? TestingMode::simulatorOnly : storedMode.value_or(TestingMode::simulatorOnly);
    values_.devModeEnabled = legacyDevMode || boolean(Setting::devModeEnabled, false);

    // Needs values_.bundleIdentifier, so it must come after that field is read.
    values_.knowledgeBase = knowledgeBaseForBundle();
    values_.autoApproveFixes = boolean(Setting::autoApproveFixes, false);
    values_.enableFigmaMCP = boolean(Setting::enableFigmaMCP, true);
    values_.enableLinearMCP = boolean(Setting::enableLinearMCP, false);
    values_.enableSlackMCP = boolean(Setting::enableSlackMCP, false);
    values_.customMCPs = decodeList<CustomMCP>(defaults.data(key(Setting::customMCPs))).value_or(std::vector<CustomMCP>{});
    values_.appShortcuts =
        decodeList<AppShortcut>(defaults.data(key(Setting::appShortcuts))).value_or(std::vector<AppShortcut>{});
    values_.selectedModel = text(Setting::selectedModel) == "opus" ? AgentModel::opus : AgentModel::sonnet;
    values_.maxTurns = integer(Setting::maxTurns, 150);
    values_.testTimeoutMinutes = integer(Setting::testTimeoutMinutes, 10);
    values_.analyticsEnabled = boolean(Setting::analyticsEnabled, true);
    auto provider = aiProviderFromRaw(text(Setting::selectedAIProvider));
    values_.selectedAIProvider = provider.value_or(AIProvider::claudeCLI);
    // The default applies only when the key is absent: an address stored as empty text stays
    // empty.
    values_.tessikMCPURL = defaults.text(key(Setting::tessikMCPURL)).value_or(defaultTessikMCPURL());
    values_.selectedToolName = defaults.text(key(Setting::selectedToolName)).value_or(kDefaultToolName);
    values_.autorunWithoutConfirmation = boolean(Setting::autorunWithoutConfirmation, false);
    values_.anthropicAPIKey = services_.secrets.secret(key(Setting::anthropicAPIKey)).value_or("");

    // Both keys are written back, so the next start reads the new form; with the mode alone
    // rewritten, dev mode would be lost.
    if (legacyDevMode) {
        services_.defaults.set(key(Setting::testingMode), std::string(rawValue(TestingMode::simulatorOnly)));
        services_.defaults.set(key(Setting::devModeEnabled), true);
    }
}

// A key left in the settings file, by an earlier version or by hand, moves to the secret
// store: the user's latest word, so it replaces a key stored there before. It leaves the
// settings file only once the store holds it, so a store that cannot save loses nothing.
void UserSettings::migrateApiKey() {
    auto name = key(Setting::anthropicAPIKey);
    auto plain = services_.defaults.text(name);
    if (auto entry = services_.defaults.unreadableEntry(name)) {
        // A quoted string is taken as the key. A number such as 123, or text that is not JSON, is
        // reported and left in the file, and the key from the secret store stays in use.
        auto json = tessik::json::parse(*entry);
        if (!json || !json->is_string()) {
            printLine(std::cout, "[Varnel] \u26A0\uFE0F The settings file's \"", name,
                      "\" is not text; it is ignored. Enter the API key in Settings.");
            return;
        }
        plain = json->get<std::string>();  // written by hand as a bare string
    }
    // Nothing is kept under this name, which is the usual case.
    if (!plain && !services_.defaults.value(name)) return;
    // An empty key, or one equal to the secret store's, needs no move; its entry is just removed
    // below.
    if (plain && !plain->empty() && *plain != values_.anthropicAPIKey) {
        // Assigned before the store is tried, so this run uses the key even when it cannot be
        // saved.
        values_.anthropicAPIKey = *plain;
        if (auto moved = services_.secrets.setSecret(name, *plain); !moved) {
            apiKeyStoreFailure_ = "The API key in the settings file could not be moved to the secret store (" +
                                  moved.error().message +
                                  "). It stays in the settings file, and Varnel tries again at its next start.";
            return;
        }
        printLine(std::cout, "[Varnel] The API key found in the settings file now lives in the secret store");
    }
    services_.defaults.remove(name);
}

// Writes the current value of one setting from values_, so the field must be assigned before the
// call. Enums are saved as their raw text, lists as JSON bytes.
void UserSettings::store(Setting setting) {
    DefaultsStore& defaults = services_.defaults;
    std::string name = key(setting);
    switch (setting) {
        case Setting::hasCompletedOnboarding: defaults.set(name, values_.hasCompletedOnboarding); break;
        case Setting::claudeCLIPath: defaults.set(name, values_.claudeCLIPath); break;
        case Setting::testingMode: defaults.set(name, std::string(rawValue(values_.testingMode))); break;
        case Setting::projectPath: defaults.set(name, values_.projectPath); break;
        case Setting::selectedSimulatorUDID: defaults.set(name, values_.selectedSimulatorUDID); break;
        case Setting::bundleIdentifier: defaults.set(name, values_.bundleIdentifier); break;
        case Setting::androidPackageName: defaults.set(name, values_.androidPackageName); break;
        case Setting::androidAPKPath: defaults.set(name, values_.androidAPKPath); break;
        case Setting::androidEmulatorSerial: defaults.set(name, values_.androidEmulatorSerial); break;
        case Setting::devModeEnabled: defaults.set(name, values_.devModeEnabled); break;
        case Setting::enableFigmaMCP: defaults.set(name, values_.enableFigmaMCP); break;
        case Setting::enableLinearMCP: defaults.set(name, values_.enableLinearMCP); break;
        case Setting::enableSlackMCP: defaults.set(name, values_.enableSlackMCP); break;
        case Setting::customMCPs:
            if (auto data = encodeList(values_.customMCPs)) defaults.set(name, std::move(*data));
            break;
        case Setting::autoApproveFixes: defaults.set(name, values_.autoApproveFixes); break;
        case Setting::knowledgeBase:
            // The plain key is the general text: an app's edits stay under the app's key.
            defaults.set(values_.bundleIdentifier.empty() ? name : kKnowledgeBasePrefix + values_.bundleIdentifier,
                         values_.knowledgeBase);
            break;
        case Setting::appShortcuts:
            if (auto data = encodeList(values_.appShortcuts)) defaults.set(name, std::move(*data));
            break;
        case Setting::selectedModel: defaults.set(name, std::string(rawValue(values_.selectedModel))); break;
        case Setting::maxTurns: defaults.set(name, values_.maxTurns); break;
        case Setting::testTimeoutMinutes: defaults.set(name, values_.testTimeoutMinutes); break;
        case Setting::analyticsEnabled: defaults.set(name, values_.analyticsEnabled); break;
        case Setting::selectedAIProvider: defaults.set(name, std::string(rawValue(values_.selectedAIProvider))); break;
        case Setting::tessikMCPURL: defaults.set(name, values_.tessikMCPURL); break;
        case Setting::selectedToolName: defaults.set(name, values_.selectedToolName); break;
        case Setting::autorunWithoutConfirmation: defaults.set(name, values_.autorunWithoutConfirmation); break;
        case Setting::anthropicAPIKey: storeApiKey(); break;
    }
}

// A key the secret store cannot save stays in the settings file instead, in use, and the next
// start moves it as it moves any key found there. A key kept there before is older than this
// one: left there once the store holds this one, the next start would move it over it.
void UserSettings::storeApiKey() {
    auto name = key(Setting::anthropicAPIKey);
    std::optional<std::string> failure;
    if (values_.anthropicAPIKey.empty()) {
        // An empty key means no key: the secret is deleted rather than stored as empty text.
        services_.secrets.removeSecret(name);
    } else if (auto saved = services_.secrets.setSecret(name, values_.anthropicAPIKey); !saved) {
        failure = "The API key could not be saved in the secret store (" + saved.error().message +
                  "). It is kept in the settings file, and Varnel tries again at its next start.";
    }
    // An earlier failure means the settings file may still hold a key. For example, key A was
    // refused and kept there; once B is saved, or the key is cleared, A must go.
    if (failure)
        services_.defaults.set(name, values_.anthropicAPIKey);
    else if (apiKeyStoreFailure_)
        services_.defaults.remove(name);
    // Comes last, because the branch above needs the failure left by the previous attempt.
    assignAndTell(apiKeyStoreFailure_, std::move(failure), apiKeyStoreFailureChanged);
}

// Stores even when the value is unchanged, which writes a default into the file once it is set
// explicitly, but emits only on a real change. The signal follows the store, so a listener that
// reads the settings file finds the new value there.
template <typename T>
void UserSettings::assignAndStore(T& field, T value, Setting setting) {
    bool differs = assignIfDifferent(field, std::move(value));
    store(setting);
    if (differs) changed.emit(setting);
}

void UserSettings::setHasCompletedOnboarding(bool v) {
    assignAndStore(values_.hasCompletedOnboarding, v, Setting::hasCompletedOnboarding);
}
void UserSettings::setTestingMode(TestingMode v) { assignAndStore(values_.testingMode, v, Setting::testingMode); }
void UserSettings::setProjectPath(std::string v) {
    assignAndStore(values_.projectPath, std::move(v), Setting::projectPath);
}
void UserSettings::setSelectedSimulatorUDID(std::string v) {
    assignAndStore(values_.selectedSimulatorUDID, std::move(v), Setting::selectedSimulatorUDID);
}
void UserSettings::setBundleIdentifier(std::string v) {
    // Compared before the call, since v is moved from afterwards.
    bool differs = v != values_.bundleIdentifier;
    assignAndStore(values_.bundleIdentifier, std::move(v), Setting::bundleIdentifier);
    // The knowledge base follows the app, so no edit lands under another app's key.
    if (differs) loadKnowledgeBaseForBundle();
}
void UserSettings::setAndroidPackageName(std::string v) {
    assignAndStore(values_.androidPackageName, std::move(v), Setting::androidPackageName);
}
void UserSettings::setAndroidAPKPath(std::string v) {
    assignAndStore(values_.androidAPKPath, std::move(v), Setting::androidAPKPath);
}
void UserSettings::setAndroidEmulatorSerial(std::string v) {
    assignAndStore(values_.androidEmulatorSerial, std::move(v), Setting::androidEmulatorSerial);
}
void UserSettings::setDevModeEnabled(bool v) { assignAndStore(values_.devModeEnabled, v, Setting::devModeEnabled); }
void UserSettings::setEnableFigmaMCP(bool v) { assignAndStore(values_.enableFigmaMCP, v, Setting::enableFigmaMCP); }
void UserSettings::setEnableLinearMCP(bool v) { assignAndStore(values_.enableLinearMCP, v, Setting::enableLinearMCP); }
void UserSettings::setEnableSlackMCP(bool v) { assignAndStore(values_.enableSlackMCP, v, Setting::enableSlackMCP); }
void UserSettings::setCustomMCPs(std::vector<CustomMCP> v) {
    assignAndStore(values_.customMCPs, std::move(v), Setting::customMCPs);
}
void UserSettings::setAutoApproveFixes(bool v) {
    assignAndStore(values_.autoApproveFixes, v, Setting::autoApproveFixes);
}
void UserSettings::setKnowledgeBase(std::string v) {
    assignAndStore(values_.knowledgeBase, std::move(v), Setting::knowledgeBase);
}
void UserSettings::setAppShortcuts(std::vector<AppShortcut> v) {
    assignAndStore(values_.appShortcuts, std::move(v), Setting::appShortcuts);
}
void UserSettings::setSelectedModel(AgentModel v) { assignAndStore(values_.selectedModel, v, Setting::selectedModel); }
void UserSettings::setMaxTurns(std::int64_t v) { assignAndStore(values_.maxTurns, v, Setting::maxTurns); }
void UserSettings::setTestTimeoutMinutes(std::int64_t v) {
    assignAndStore(values_.testTimeoutMinutes, v, Setting::testTimeoutMinutes);
}
void UserSettings::setAnalyticsEnabled(bool v) {
    assignAndStore(values_.analyticsEnabled, v, Setting::analyticsEnabled);
}
void UserSettings::setSelectedAIProvider(AIProvider v) {
    assignAndStore(values_.selectedAIProvider, v, Setting::selectedAIProvider);
}
void UserSettings::setTessikMCPURL(std::string v) {
    assignAndStore(values_.tessikMCPURL, std::move(v), Setting::tessikMCPURL);
}
void UserSettings::setAutorunWithoutConfirmation(bool v) {
    assignAndStore(values_.autorunWithoutConfirmation, v, Setting::autorunWithoutConfirmation);
}
void UserSettings::setSelectedToolName(std::string v) {
    assignAndStore(values_.selectedToolName, std::move(v), Setting::selectedToolName);
}
// Setting the same key again emits no change but still tries the secret store, so it can clear an
// earlier failure.
void UserSettings::setAnthropicAPIKey(std::string v) {
    assignAndStore(values_.anthropicAPIKey, std::move(v), Setting::anthropicAPIKey);
}

void UserSettings::setClaudeCLIPath(std::string value) {
    bool differs = value != values_.claudeCLIPath;
    assignAndStore(values_.claudeCLIPath, std::move(value), Setting::claudeCLIPath);
    // An unusable or empty path makes resolvedClaudePath() rely on the cached result, so that
    // result is refreshed. With cacheOnly the search cannot write the setting, so a path the user
    // just cleared stays cleared and the two functions cannot call each other endlessly.
    if (differs && !isExecutableFile(values_.claudeCLIPath)) startDiscovery(Adopt::cacheOnly);
}

// Tests the configured path on each call, so a program removed later stops being returned without
// any setter running. The fallback is the last search's result, which is nullopt until one has
// found something.
std::optional<std::string> UserSettings::resolvedClaudePath() const {
    if (!values_.claudeCLIPath.empty() && isExecutableFile(values_.claudeCLIPath)) return values_.claudeCLIPath;
    return discoveredClaudePath_;
}

// Searches only when the configured path is unusable; otherwise the callback runs before this
// returns.
void UserSettings::refreshClaudeDiscovery(std::function<void()> then) { startDiscovery(Adopt::cacheOnly, std::move(then)); }

void UserSettings::startDiscovery(Adopt adopt, std::function<void()> then) {
    // No search is needed or possible, so the callback runs at once. The generation is left alone,
    // and a search already under way may still fill the cache.
    if ((!values_.claudeCLIPath.empty() && isExecutableFile(values_.claudeCLIPath)) || !services_.findClaude) {
        if (then) then();
        return;
    }
    // Makes every earlier search stale: if two overlap, only the later one may write the cache,
    // whichever ends first.
    auto generation = discovery_.next();
    auto alive = lifetime_.guard();
    runInBackground(services_.worker, services_.executor, services_.findClaude,
                    [this, alive, generation, adopt, then = std::move(then)](std::optional<std::string> found) {
                        // Must precede any use of a member, because the object may be gone by the
                        // time the result arrives.
                        if (!alive) return;
                        bool current = discovery_.isCurrent(generation);
                        // A current search that found nothing also counts: it clears a path cached
                        // before, and that is announced.
                        bool differs = current && found != discoveredClaudePath_;
                        if (current) discoveredClaudePath_ = found;
                        // At start, a path found while none is configured becomes the setting,
                        // also when a later look (the first setup check's) made this one stale:
                        // only the start's may fill the setting.
                        if (adopt == Adopt::intoEmptySetting && found && values_.claudeCLIPath.empty())
                            setClaudeCLIPath(*found);
                        if (differs) resolvedClaudePathChanged.emit();
                        // Runs for a stale result too, so a caller waiting for its own search is
                        // still answered.
                        if (then) then();
                    });
}

// Writes the list as it stands in values_, without a comparison and without a change signal.
void UserSettings::saveCustomMCPs() { store(Setting::customMCPs); }

std::string UserSettings::knowledgeBaseForBundle() const {
    const DefaultsStore& defaults = services_.defaults;
    std::optional<std::string> own;
    if (!values_.bundleIdentifier.empty()) own = defaults.text(kKnowledgeBasePrefix + values_.bundleIdentifier);
    // An app's own text wins even when it is empty: a user who cleared it does not get the general
    // text back. Only an app with no entry of its own falls back to the plain key.
    return own ? *own : defaults.text(key(Setting::knowledgeBase)).value_or("");
}

// Goes through the setter, so the loaded text is also stored under the current identifier. An app
// chosen for the first time thus gets its own copy of the general text, and later edits of the
// general text no longer reach it.
void UserSettings::loadKnowledgeBaseForBundle() { setKnowledgeBase(knowledgeBaseForBundle()); }

void UserSettings::reset() {
    setHasCompletedOnboarding(false);
    // When a path was set, this starts a search that fills only the cache, so the setting itself
    // stays empty.
    setClaudeCLIPath("");
    setTestingMode(TestingMode::simulatorOnly);
    setDevModeEnabled(false);
    setProjectPath("");
    setSelectedSimulatorUDID("");
    // Must precede setKnowledgeBase(""): clearing the identifier loads the general text, and the
    // empty text then lands under the plain key. In the reverse order the app's text would be
    // cleared and the general one would come back. Texts saved under the apps' own keys remain.
    setBundleIdentifier("");
    setEnableFigmaMCP(true);
    setEnableLinearMCP(false);
    setEnableSlackMCP(false);
    setKnowledgeBase("");
    setCustomMCPs({});
    setAppShortcuts({});
    setSelectedModel(AgentModel::sonnet);
    setMaxTurns(150);
    setTestTimeoutMinutes(10);
    // The usage-analytics choice is the user's consent and survives a reset.
    setAutorunWithoutConfirmation(false);
}

// An independent copy that later setter calls do not alter. The resolved path is worked out at
// this moment, which includes a look at the file system.
SettingsSnapshot UserSettings::snapshot() const {
    SettingsSnapshot copy = values_;
    copy.resolvedClaudePath = resolvedClaudePath();
    return copy;
}

}  // namespace varnel
