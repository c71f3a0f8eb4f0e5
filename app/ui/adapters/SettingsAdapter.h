#pragma once

// The user's settings (core UserSettings) for QML: the ones the shell's views read.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace varnel {

class UserSettings;

class SettingsAdapter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)
    // Dev mode with a project folder, as the core judges it.
    Q_PROPERTY(bool worksOnProject READ worksOnProject NOTIFY worksOnProjectChanged)
public:
    explicit SettingsAdapter(UserSettings& settings, QObject* parent = nullptr);
    ~SettingsAdapter() override;

    bool hasCompletedOnboarding() const;
    bool worksOnProject() const;

Q_SIGNALS:
    void hasCompletedOnboardingChanged();
    void worksOnProjectChanged();

private:
    UserSettings& settings_;
    std::uint64_t connection_ = 0;
};

}  // namespace varnel
