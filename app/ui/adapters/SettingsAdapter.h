#pragma once

// The user's settings (core UserSettings) for QML: the ones the shell's views read and write.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace varnel {

class UserSettings;

class SettingsAdapter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY
                   hasCompletedOnboardingChanged)
    Q_PROPERTY(bool analyticsEnabled READ analyticsEnabled WRITE setAnalyticsEnabled NOTIFY analyticsEnabledChanged)
    Q_PROPERTY(QString projectPath READ projectPath WRITE setProjectPath NOTIFY projectPathChanged)
    Q_PROPERTY(bool devModeEnabled READ devModeEnabled NOTIFY devModeEnabledChanged)
    Q_PROPERTY(QString testingModeTitle READ testingModeTitle NOTIFY testingModeChanged)
    Q_PROPERTY(bool autorunWithoutConfirmation READ autorunWithoutConfirmation WRITE setAutorunWithoutConfirmation
                   NOTIFY autorunWithoutConfirmationChanged)
public:
    explicit SettingsAdapter(UserSettings& settings, QObject* parent = nullptr);
    ~SettingsAdapter() override;

    bool hasCompletedOnboarding() const;
    void setHasCompletedOnboarding(bool value);
    bool analyticsEnabled() const;
    void setAnalyticsEnabled(bool value);
    QString projectPath() const;
    void setProjectPath(const QString& value);
    bool devModeEnabled() const;
    QString testingModeTitle() const;
    bool autorunWithoutConfirmation() const;
    void setAutorunWithoutConfirmation(bool value);

Q_SIGNALS:
    void hasCompletedOnboardingChanged();
    void analyticsEnabledChanged();
    void projectPathChanged();
    void devModeEnabledChanged();
    void testingModeChanged();
    void autorunWithoutConfirmationChanged();

private:
    UserSettings& settings_;
    std::uint64_t connection_ = 0;
};

}  // namespace varnel
