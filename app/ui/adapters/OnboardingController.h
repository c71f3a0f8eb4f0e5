/*
 * Declares the object through which QML reads and drives the onboarding. Properties are computed
 * on reading, so one stays current only if the signal named in its NOTIFY is posted whenever its
 * source moves; the property list and the two mapping functions, fieldChanged() and
 * settingChanged(), must therefore change together. Two properties can be written: the API key
 * goes to the settings, the app setting to the model. The model is owned here and replaced at each
 * begin(), while the settings belong to the caller.
 */
#pragma once

// The first-run wizard (core OnboardingModel) for QML. The view calls `begin()` when it
// appears and `end()` when it goes: each showing of the onboarding gets a fresh model with
// every field at its default. Each property (or small group) has its own change signal, posted
// when a field or setting it reads changed and told when its value moved.

#include "adapters/PropertyNotices.h"
#include "core/onboarding/OnboardingModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace varnel {

// QML cannot create one, since the constructor needs the settings and a model factory; it uses the
// instance the application hands it. Properties marked CONSTANT come from compile-time values of
// the core and need no signal.
class OnboardingController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    // Navigation
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(bool isLastStep READ isLastStep NOTIFY isLastStepChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY canContinueChanged)
    // AI page
    Q_PROPERTY(QString card READ card NOTIFY cardChanged)
    Q_PROPERTY(QString detectedClaude READ detectedClaude NOTIFY detectedClaudeChanged)
    Q_PROPERTY(QString toolName READ toolName NOTIFY toolChanged)
    Q_PROPERTY(QString toolIcon READ toolIcon NOTIFY toolChanged)
    Q_PROPERTY(bool toolHasMCP READ toolHasMCP NOTIFY toolChanged)
    Q_PROPERTY(bool showsAPIKeyOption READ showsAPIKeyOption NOTIFY showsAPIKeyOptionChanged)
    Q_PROPERTY(bool showsInstallerOption READ showsInstallerOption NOTIFY showsInstallerOptionChanged)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setAPIKey NOTIFY apiKeyChanged)
    Q_PROPERTY(bool apiKeyValid READ apiKeyValid NOTIFY apiKeyValidChanged)
    Q_PROPERTY(QString apiKeyPlaceholder READ apiKeyPlaceholder CONSTANT)
    Q_PROPERTY(QString apiKeyConsoleHost READ apiKeyConsoleHost NOTIFY apiKeyConsoleHostChanged)
    // Why the secret store could not save the typed key (kept in the settings file); "" when it could.
    Q_PROPERTY(QString apiKeyStoreFailure READ apiKeyStoreFailure NOTIFY apiKeyStoreFailureChanged)
    Q_PROPERTY(bool isInstallingClaude READ isInstallingClaude NOTIFY claudeInstallChanged)
    Q_PROPERTY(QString installStateMessage READ installStateMessage NOTIFY claudeInstallChanged)
    Q_PROPERTY(bool installFailed READ installFailed NOTIFY claudeInstallChanged)
    Q_PROPERTY(QString manualClaudeInstallCommand READ manualClaudeInstallCommand CONSTANT)
    // Device page
    Q_PROPERTY(bool xcodeOK READ xcodeOK NOTIFY xcodeOKChanged)
    Q_PROPERTY(QVariantList simulators READ simulators NOTIFY simulatorsChanged)
    Q_PROPERTY(QString selectedSimulatorUDID READ selectedSimulatorUDID NOTIFY selectedSimulatorUDIDChanged)
    Q_PROPERTY(bool isBootingSimulator READ isBootingSimulator NOTIFY isBootingSimulatorChanged)
    Q_PROPERTY(bool showsAndroidCard READ showsAndroidCard NOTIFY showsAndroidCardChanged)
    Q_PROPERTY(QVariantList emulators READ emulators NOTIFY emulatorsChanged)
    Q_PROPERTY(bool showsGooglePlayBox READ showsGooglePlayBox NOTIFY showsGooglePlayBoxChanged)
    Q_PROPERTY(bool showsAppCard READ showsAppCard NOTIFY showsAppCardChanged)
    Q_PROPERTY(QVariantList apps READ apps NOTIFY appsChanged)
    Q_PROPERTY(QString appSetting READ appSetting WRITE setAppSetting NOTIFY appSettingChanged)
    // Android CLI card
    Q_PROPERTY(QString androidCLIForm READ androidCLIForm NOTIFY androidCLIChanged)
    Q_PROPERTY(QString androidCLIStatus READ androidCLIStatus NOTIFY androidCLIChanged)
    Q_PROPERTY(bool canInstallAndroidCLI READ canInstallAndroidCLI NOTIFY androidCLIChanged)
    Q_PROPERTY(QString installerUnavailableReason READ installerUnavailableReason NOTIFY androidCLIChanged)
    Q_PROPERTY(QString androidCLIInstallHint READ androidCLIInstallHint NOTIFY androidCLIChanged)
public:
    using Factory = std::function<std::unique_ptr<OnboardingModel>()>;
    // `settings` is kept by reference and used again in the destructor, so it must outlive the
    // controller. `makeModel` runs once for each begin() and must return a model.
    OnboardingController(UserSettings& settings, Factory makeModel, QObject* parent = nullptr);
    ~OnboardingController() override;

    // The model of the view shown now; none between views.
    OnboardingModel* model() const { return model_.get(); }

    int step() const;
    // Counted from the core's list of steps, so a step added there needs no change here.
    int stepCount() const { return static_cast<int>(kOnboardingSteps.size()); }
    bool isLastStep() const;
    // False while there is no model, so a button bound to it is disabled between views.
    bool canContinue() const;
    // One of "claudeReady", "otherTool" or "apiKey".
    QString card() const;
    // The path found, or empty when there is none.
    QString detectedClaude() const;
    QString toolName() const;
    QString toolIcon() const;
    bool toolHasMCP() const;
    bool showsAPIKeyOption() const;
    bool showsInstallerOption() const;
    QString apiKey() const;
    // Writes to the settings directly, so it works without a model too.
    void setAPIKey(const QString& key);
    // Judges the stored key, not text the view has yet to write.
    bool apiKeyValid() const;
    // fromLatin1 maps each byte to one character, so the constant must stay within Latin-1; UTF-8
    // text beyond ASCII would come out garbled.
    QString apiKeyPlaceholder() const { return QString::fromLatin1(kAPIKeyPlaceholder); }
    QString apiKeyConsoleHost() const;
    QString apiKeyStoreFailure() const;
    bool isInstallingClaude() const;
    QString installStateMessage() const;
    bool installFailed() const;
    QString manualClaudeInstallCommand() const { return QString::fromLatin1(kManualClaudeInstallCommand); }
    bool xcodeOK() const;
    QVariantList simulators() const;
    // Comes from the settings, while simulators() lists the booted ones from the model, so the
    // UDID may match no row.
    QString selectedSimulatorUDID() const;
    bool isBootingSimulator() const;
    bool showsAndroidCard() const;
    // Rows of {serial, name, selected, googlePlay}.
    QVariantList emulators() const;
    bool showsGooglePlayBox() const;
    bool showsAppCard() const;
    // Rows of {value, title}, the same shape as simulators(), with the bundle id as the value.
    QVariantList apps() const;
    QString appSetting() const;
    void setAppSetting(const QString& value);
    // One of "ready", "installing", "failed" or "install".
    QString androidCLIForm() const;
    QString androidCLIStatus() const;
    bool canInstallAndroidCLI() const;
    QString installerUnavailableReason() const;
    QString androidCLIInstallHint() const;

    // Makes a fresh model, ending the previous showing first if it is still open.
    Q_INVOKABLE void begin();
    Q_INVOKABLE void end();
    Q_INVOKABLE void goForward();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void completeOnboarding();
    Q_INVOKABLE void runBackgroundSetup();
    Q_INVOKABLE void installClaude();
    Q_INVOKABLE void openAPIKeyConsole();
    Q_INVOKABLE void refreshDevices();
    // Takes the UDID, which is the `value` of a row in simulators().
    Q_INVOKABLE void pickSimulator(const QString& udid);
    // Takes the `serial` of a row in emulators().
    Q_INVOKABLE void pickEmulator(const QString& serial);
    Q_INVOKABLE void bootSimulator();
    Q_INVOKABLE void installAndroidCLI();
    Q_INVOKABLE void copyAndroidCLIInstallCommand();

Q_SIGNALS:
    void stepChanged();
    void isLastStepChanged();
    void canContinueChanged();
    void cardChanged();
    void detectedClaudeChanged();
    // Shared by toolName, toolIcon and toolHasMCP, which come from the same tool.
    void toolChanged();
    void showsAPIKeyOptionChanged();
    void showsInstallerOptionChanged();
    void apiKeyChanged();
    void apiKeyValidChanged();
    // No case in fieldChanged() or settingChanged() posts this one. It relies on the postAll() in
    // begin() and end(), so the host is taken to stay the same through one showing.
    void apiKeyConsoleHostChanged();
    void apiKeyStoreFailureChanged();
    // Shared by isInstallingClaude, installStateMessage and installFailed.
    void claudeInstallChanged();
    void xcodeOKChanged();
    void simulatorsChanged();
    void selectedSimulatorUDIDChanged();
    void isBootingSimulatorChanged();
    void showsAndroidCardChanged();
    void emulatorsChanged();
    void showsGooglePlayBoxChanged();
    void showsAppCardChanged();
    void appsChanged();
    void appSettingChanged();
    void androidCLIChanged();

private:
    const OnboardingFields& fields() const;
    void fieldChanged(OnboardingField field);
    void settingChanged(Setting setting);

    UserSettings& settings_;
    Factory makeModel_;
    // Null between views, so code that uses it must check first or go through fields().
    std::unique_ptr<OnboardingModel> model_;
    // Has meaning only together with the present `model_`. After end() the old number stays behind
    // unused, because a further end() returns before reading it.
    std::uint64_t modelConnection_ = 0;
    std::uint64_t settingsConnection_ = 0;
    std::uint64_t keyFailureConnection_ = 0;
    // Declared last, so it is built after the members that the getters read and destroyed before
    // them.
    PropertyNotices notices_{*this, PropertyNotices::Timing::atOnce};
};

}  // namespace varnel
