/*
 * Carries the onboarding model and the user settings over to QML. A change in either arrives as a
 * field or setting value, is mapped by fieldChanged() or settingChanged() to the signals of the
 * properties that read it, and goes out through `notices_`. The getters keep no copies: they ask
 * the current model, or the settings directly, at the moment of reading. Without a model, between
 * end() and the next begin(), model-based getters answer defaults and the view's actions do
 * nothing, while the settings-based ones go on working.
 */
#include "adapters/OnboardingController.h"

#include <QVariantMap>

namespace varnel {

namespace {

// fromStdString reads the bytes as UTF-8, so the core's strings must be in that encoding.
QString qs(const std::string& text) { return QString::fromStdString(text); }

// What a view that is not there reads: every field at its default.
const OnboardingFields kDefaults;

}  // namespace

// No model is made here: the factory is stored and called by begin(), so until then the getters
// answer their defaults.
OnboardingController::OnboardingController(UserSettings& settings, Factory makeModel, QObject* parent)
    : QObject(parent), settings_(settings), makeModel_(std::move(makeModel)) {
    // This connection lasts as long as the controller, not the view, so settings changes are heard
    // between views too.
    settingsConnection_ = settings_.changed.connect([this](Setting setting) { settingChanged(setting); });
    // The store failure has a signal of its own in the settings, so it bypasses settingChanged().
    keyFailureConnection_ = settings_.apiKeyStoreFailureChanged.connect(
        [this] { notices_.post(&OnboardingController::apiKeyStoreFailureChanged); });
    notices_.start();
}

// end() comes first because it posts to `notices_` and needs the model's signal. The two settings
// connections hold lambdas that capture `this`, and the settings live on after this object, so
// they must be cut here.
OnboardingController::~OnboardingController() {
    end();
    settings_.changed.disconnect(settingsConnection_);
    settings_.apiKeyStoreFailureChanged.disconnect(keyFailureConnection_);
}

// May be called twice in a row: the leading end() drops the earlier model with its connection, so
// `modelConnection_` always belongs to the model held now.
void OnboardingController::begin() {
    end();
    // The factory must not return null, since the result is dereferenced on the next line.
    model_ = makeModel_();
    modelConnection_ = model_->changed.connect([this](OnboardingField field) { fieldChanged(field); });
    // The new model's starting values were announced by no field signal, so everything is posted
    // once by hand.
    notices_.postAll();
}

// A call without a model returns at once, so begin() and the destructor can call it
// unconditionally.
void OnboardingController::end() {
    if (!model_) return;
    model_->changed.disconnect(modelConnection_);
    // Answers still on their way find the model gone and are dropped.
    model_.reset();
    // Posted after the reset, so getters read in reply find no model and answer the defaults.
    notices_.postAll();
}

// Pairs each model field with the properties whose getters depend on it. A getter that starts
// reading another field needs its signal added in that case, or QML keeps showing the old value.
// There is no default case, so a compiler that checks enum switches can point out a new field left
// unhandled.
void OnboardingController::fieldChanged(OnboardingField field) {
    using C = OnboardingController;
    using F = OnboardingField;
    switch (field) {
    case F::step: notices_.post<C>({&C::stepChanged, &C::isLastStepChanged, &C::canContinueChanged}); break;
    // Falls through on purpose: the detected Claude path posts its own signal and then the five
    // that it shares with the detected tools, six in all before the Android card's.
    case F::detectedClaude: notices_.post(&C::detectedClaudeChanged); [[fallthrough]];
    case F::detectedTools:
        notices_.post<C>({&C::toolChanged, &C::cardChanged, &C::canContinueChanged, &C::showsAPIKeyOptionChanged,
                          &C::showsInstallerOptionChanged});
        break;
    case F::xcodeOK: notices_.post(&C::xcodeOKChanged); break;
    case F::installedApps: notices_.post(&C::appsChanged); break;
    case F::bootedSimulators: notices_.post(&C::simulatorsChanged); break;
    case F::androidEmulators:
    // emulators() merges the two fields into one list, with the warning as a flag in each row, so
    // a change to either renews the rows.
    case F::googlePlayWarnings: notices_.post<C>({&C::emulatorsChanged, &C::showsGooglePlayBoxChanged}); break;
    case F::installState:
    case F::isInstallingClaude: notices_.post(&C::claudeInstallChanged); break;
    case F::isBootingSimulator: notices_.post(&C::isBootingSimulatorChanged); break;
    case F::isInstallingAndroidCLI:
    case F::androidCLIStatus:
    case F::hasAndroidCLI:
    // One signal serves the five properties of the Android CLI card, so these four fields need not
    // be told apart.
    case F::androidCLIDeclined: notices_.post(&C::androidCLIChanged); break;
    case F::backgroundSetupDone:
    // No property here reads these two fields, but they still reach the post below the switch.
    case F::didAutoTryAndroidCLI: break;
    }
    // The Android card also asks the machine whether adb is there: read again at any change.
    notices_.post(&C::showsAndroidCardChanged);
}

// Also runs while there is no model. The signals are posted all the same, and model-based getters
// then answer their defaults.
void OnboardingController::settingChanged(Setting setting) {
    using C = OnboardingController;
    switch (setting) {
    case Setting::anthropicAPIKey:
        // The stored key feeds more than its own text: its validity, whether the user can continue
        // and the installer option are read again with it.
        notices_.post<C>({&C::apiKeyChanged, &C::apiKeyValidChanged, &C::canContinueChanged,
                          &C::showsInstallerOptionChanged});
        break;
    case Setting::selectedSimulatorUDID:
        notices_.post<C>({&C::selectedSimulatorUDIDChanged, &C::showsAppCardChanged});
        break;
    case Setting::androidEmulatorSerial:
        // The list is renewed because each row's `selected` flag compares its serial with this
        // setting.
        notices_.post<C>({&C::emulatorsChanged, &C::showsAppCardChanged, &C::showsGooglePlayBoxChanged});
        break;
    case Setting::testingMode:
    case Setting::bundleIdentifier:
    // appSetting() gets its value from the model, so a change to any of these three settings has
    // it read again.
    case Setting::androidPackageName: notices_.post(&C::appSettingChanged); break;
    // Other settings have no property of their own here and lead only to the Android card's signal
    // below.
    default: break;
    }
    notices_.post(&C::showsAndroidCardChanged);
}

// Spares the plain field getters a null check. The result may refer into the model, so read it at
// once and do not keep it past end().
const OnboardingFields& OnboardingController::fields() const { return model_ ? model_->fields() : kDefaults; }

int OnboardingController::step() const { return fields().step; }
bool OnboardingController::isLastStep() const { return model_ && model_->isLastStep(); }
bool OnboardingController::canContinue() const { return model_ && model_->canContinue(); }

// Without a model the card is "apiKey". The view receives these exact strings, so renaming one
// here means changing it in QML as well.
QString OnboardingController::card() const {
    switch (model_ ? model_->card() : AICard::apiKey) {
    case AICard::claudeReady: return QStringLiteral("claudeReady");
    case AICard::otherTool: return QStringLiteral("otherTool");
    case AICard::apiKey: return QStringLiteral("apiKey");
    }
    // Reached only by a value outside the enum; without it, such a value would run off the end of
    // the function.
    return {};
}

QString OnboardingController::detectedClaude() const {
    const auto& path = fields().detectedClaude;
    return path ? qs(*path) : QString();
}

// This getter and the two below each ask the model for its first detected tool, so name, icon and
// MCP flag describe the same one. They share toolChanged for that reason.
QString OnboardingController::toolName() const {
    auto tool = model_ ? model_->firstDetectedTool() : std::nullopt;
    return tool ? qs(tool->name) : QString();
}

QString OnboardingController::toolIcon() const {
    auto tool = model_ ? model_->firstDetectedTool() : std::nullopt;
    return tool ? qs(tool->icon) : QString();
}

// False both for a tool without MCP and for no tool at all; an empty toolName tells the second
// case.
bool OnboardingController::toolHasMCP() const {
    auto tool = model_ ? model_->firstDetectedTool() : std::nullopt;
    return tool && tool->hasMCP;
}

bool OnboardingController::showsAPIKeyOption() const { return model_ && model_->showsAPIKeyOption(); }
bool OnboardingController::showsInstallerOption() const { return model_ && model_->showsInstallerOption(); }
QString OnboardingController::apiKey() const { return qs(settings_.anthropicAPIKey()); }
void OnboardingController::setAPIKey(const QString& key) {
    // An unchanged key is not written back, so a text field that echoes the value it was just
    // given starts no new round of storing and signalling.
    if (key == apiKey()) return;
    settings_.setAnthropicAPIKey(key.toStdString());
}
bool OnboardingController::apiKeyValid() const { return isValidAPIKey(settings_.anthropicAPIKey()); }
QString OnboardingController::apiKeyConsoleHost() const { return model_ ? qs(model_->apiKeyConsoleHost()) : QString(); }
// No failure becomes empty text, so a failure reported with an empty message would look the same
// as none.
QString OnboardingController::apiKeyStoreFailure() const { return qs(settings_.apiKeyStoreFailure().value_or("")); }
bool OnboardingController::isInstallingClaude() const { return fields().isInstallingClaude; }
// The `varnel::` is needed: inside the class the bare name finds this member, which takes no
// argument, and hides the free function.
QString OnboardingController::installStateMessage() const { return qs(varnel::installStateMessage(fields().installState)); }
bool OnboardingController::installFailed() const {
    return fields().installState.kind == ClaudeInstaller::InstallState::Kind::failed;
}

bool OnboardingController::xcodeOK() const { return fields().xcodeOK; }

QVariantList OnboardingController::simulators() const {
    QVariantList rows;
    // `value` is the UDID and `title` the text to show: the name "iPhone 15" with runtime "iOS
    // 17.0" gives "iPhone 15 — iOS 17.0". The dash passes through a std::string, so the literal
    // must be compiled as UTF-8 for qs() to read it.
    for (const auto& simulator : fields().bootedSimulators)
        rows.append(QVariantMap{{"value", qs(simulator.udid)},
                                {"title", qs(simulator.name + " \u2014 " + simulator.runtime)}});
    return rows;
}

QString OnboardingController::selectedSimulatorUDID() const { return qs(settings_.selectedSimulatorUDID()); }
bool OnboardingController::isBootingSimulator() const { return fields().isBootingSimulator; }
bool OnboardingController::showsAndroidCard() const { return model_ && model_->showsAndroidCard(); }

// Joins three sources: the devices and the Google Play marks from the model, and the selected
// serial from the settings.
QVariantList OnboardingController::emulators() const {
    QVariantList rows;
    const auto& marks = fields().googlePlayWarnings;
    for (const auto& emulator : fields().androidEmulators) {
        // A serial without an entry counts as unmarked. With "emulator-5554" absent or mapped to
        // false, `googlePlay` is false; it is true only when the entry says so.
        auto mark = marks.find(emulator.serial);
        rows.append(QVariantMap{{"serial", qs(emulator.serial)},
                                {"name", qs(emulator.name)},
                                {"selected", emulator.serial == settings_.androidEmulatorSerial()},
                                {"googlePlay", mark != marks.end() && mark->second}});
    }
    return rows;
}

bool OnboardingController::showsGooglePlayBox() const { return model_ && model_->showsGooglePlayBox(); }
bool OnboardingController::showsAppCard() const { return model_ && model_->showsAppCard(); }

QVariantList OnboardingController::apps() const {
    QVariantList rows;
    // "Shop" with the id "com.example.shop" is shown as "Shop  (com.example.shop)", so apps with
    // equal names can still be told apart.
    for (const auto& app : fields().installedApps)
        rows.append(QVariantMap{{"value", qs(app.bundleId)}, {"title", qs(app.displayName + "  (" + app.bundleId + ")")}});
    return rows;
}

QString OnboardingController::appSetting() const { return model_ ? qs(model_->appSetting()) : QString(); }
// Unlike setAPIKey(), this goes through the model, so a value written between views is dropped. An
// equal value is not passed on.
void OnboardingController::setAppSetting(const QString& value) {
    if (model_ && value != appSetting()) model_->setAppSetting(value.toStdString());
}

// Without a model the form is "install". As with card(), the view depends on these exact strings.
QString OnboardingController::androidCLIForm() const {
    switch (model_ ? model_->androidCLICardForm() : AndroidCLICardForm::install) {
    case AndroidCLICardForm::ready: return QStringLiteral("ready");
    case AndroidCLICardForm::installing: return QStringLiteral("installing");
    case AndroidCLICardForm::failed: return QStringLiteral("failed");
    case AndroidCLICardForm::install: return QStringLiteral("install");
    }
    return {};
}

QString OnboardingController::androidCLIStatus() const {
    const auto& status = fields().androidCLIStatus;
    return status ? qs(*status) : QString();
}

bool OnboardingController::canInstallAndroidCLI() const { return model_ && model_->canInstallAndroidCLI(); }
QString OnboardingController::installerUnavailableReason() const {
    return model_ ? qs(model_->installerUnavailableReason()) : QString();
}
QString OnboardingController::androidCLIInstallHint() const {
    return model_ ? qs(model_->androidCLIInstallHint()) : QString();
}

// This and the actions below check for a model because QML can still call them after end(); such a
// late call is ignored.
void OnboardingController::goForward() {
    if (model_) model_->goForward();
}
void OnboardingController::goBack() {
    if (model_) model_->goBack();
}
void OnboardingController::completeOnboarding() {
    if (model_) model_->completeOnboarding();
}
void OnboardingController::runBackgroundSetup() {
    if (model_) model_->runBackgroundSetup();
}
void OnboardingController::installClaude() {
    if (model_) model_->installClaude();
}
void OnboardingController::openAPIKeyConsole() {
    if (model_) model_->openAPIKeyConsole();
}
void OnboardingController::refreshDevices() {
    if (model_) model_->refreshDevices();
}
// Nothing is posted here: selectedSimulatorUDID() reads the settings, so the pick shows once it
// has arrived there and settingChanged() has run.
void OnboardingController::pickSimulator(const QString& udid) {
    if (model_) model_->pickSimulator(udid.toStdString());
}
void OnboardingController::pickEmulator(const QString& serial) {
    if (model_) model_->pickEmulator(serial.toStdString());
}
void OnboardingController::bootSimulator() {
    if (model_) model_->bootSimulator();
}
void OnboardingController::installAndroidCLI() {
    if (model_) model_->installAndroidCLI();
}
void OnboardingController::copyAndroidCLIInstallCommand() {
    if (model_) model_->copyAndroidCLIInstallCommand();
}

}  // namespace varnel
