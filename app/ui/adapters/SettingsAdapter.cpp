#include "adapters/SettingsAdapter.h"

#include "core/settings/UserSettings.h"

namespace varnel {

SettingsAdapter::SettingsAdapter(UserSettings& settings, QObject* parent) : QObject(parent), settings_(settings) {
    connection_ = settings_.changed.connect([this](Setting setting) {
        switch (setting) {
            case Setting::hasCompletedOnboarding: Q_EMIT hasCompletedOnboardingChanged(); break;
            case Setting::analyticsEnabled: Q_EMIT analyticsEnabledChanged(); break;
            case Setting::projectPath: Q_EMIT projectPathChanged(); break;
            case Setting::devModeEnabled: Q_EMIT devModeEnabledChanged(); break;
            case Setting::testingMode: Q_EMIT testingModeChanged(); break;
            case Setting::autorunWithoutConfirmation: Q_EMIT autorunWithoutConfirmationChanged(); break;
            default: break;
        }
    });
}

SettingsAdapter::~SettingsAdapter() { settings_.changed.disconnect(connection_); }

QString SettingsAdapter::testingModeTitle() const {
    return QString::fromStdString(std::string(title(settings_.testingMode())));
}

bool SettingsAdapter::hasCompletedOnboarding() const { return settings_.hasCompletedOnboarding(); }
void SettingsAdapter::setHasCompletedOnboarding(bool value) { settings_.setHasCompletedOnboarding(value); }
bool SettingsAdapter::analyticsEnabled() const { return settings_.analyticsEnabled(); }
void SettingsAdapter::setAnalyticsEnabled(bool value) { settings_.setAnalyticsEnabled(value); }
QString SettingsAdapter::projectPath() const { return QString::fromStdString(settings_.projectPath()); }
void SettingsAdapter::setProjectPath(const QString& value) { settings_.setProjectPath(value.toStdString()); }
bool SettingsAdapter::devModeEnabled() const { return settings_.devModeEnabled(); }
bool SettingsAdapter::autorunWithoutConfirmation() const { return settings_.autorunWithoutConfirmation(); }
void SettingsAdapter::setAutorunWithoutConfirmation(bool value) { settings_.setAutorunWithoutConfirmation(value); }

}  // namespace varnel
