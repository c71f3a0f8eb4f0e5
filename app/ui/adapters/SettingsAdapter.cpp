/*
 * Reads two settings live from the core and turns its per-setting signal into a QML notify signal
 * for each, leaving other settings alone.
 */
#include "adapters/SettingsAdapter.h"

#include "core/canvas/DevModePath.h"
#include "core/settings/UserSettings.h"

namespace varnel {

SettingsAdapter::SettingsAdapter(UserSettings& settings, QObject* parent) : QObject(parent), settings_(settings) {
    connection_ = settings_.changed.connect([this](Setting setting) {
        switch (setting) {
            case Setting::hasCompletedOnboarding: Q_EMIT hasCompletedOnboardingChanged(); break;
            case Setting::projectPath:
            case Setting::devModeEnabled: Q_EMIT worksOnProjectChanged(); break;
            default: break;
        }
    });
}

SettingsAdapter::~SettingsAdapter() { settings_.changed.disconnect(connection_); }

bool SettingsAdapter::hasCompletedOnboarding() const { return settings_.hasCompletedOnboarding(); }
// The namespace has to be named: inside the class, the member hides the free function of the same
// name.
bool SettingsAdapter::worksOnProject() const { return varnel::worksOnProject(settings_); }

}  // namespace varnel
