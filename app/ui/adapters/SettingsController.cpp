/*
 * Stands between the QML settings drawer and the core's drawer model and user settings. Properties
 * are read live from those two; their changes arrive at the handlers connected in the constructor,
 * which post notify signals to notices_. Tool cards and custom MCP rows take another path: they
 * are rebuilt in full and handed to tools_ and customMCPs_. For a folder choice the core's
 * callback is parked here while QML shows the panel, and called when the panel closes.
 */
#include "adapters/SettingsController.h"

#include "core/drawers/SettingsDrawerModel.h"
#include "core/onboarding/OnboardingModel.h"

#include <QVariantMap>

namespace varnel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString stateName(StepStatus::State state) {
    // Without a default branch, a compiler that checks enum switches can point out a state added
    // later.
    switch (state) {
    case StepStatus::State::ready: return QStringLiteral("ready");
    case StepStatus::State::warning: return QStringLiteral("warning");
    case StepStatus::State::error: return QStringLiteral("error");
    }
    return {};
}

// The member pointer picks which result to read, so Figma and Linear share this code. Before any
// check has run, the result is an invalid QVariant, which QML sees as undefined, so a view can
// tell "not checked" from the three states.
QVariant healthOf(const std::optional<HealthResults>& results, StepStatus HealthResults::*member) {
    if (!results) return {};
    const StepStatus& status = (*results).*member;
    return QVariantMap{{"state", stateName(status.state)}, {"message", qs(status.message)}};
}

}  // namespace

SettingsController::SettingsController(SettingsDrawerModel& model, QObject* parent)
    : QObject(parent), model_(model), settings_(model.settings()) {
    modelConnection_ = model_.changed.connect([this](SettingsDrawerField field) { drawerChanged(field); });
    settingsConnection_ = settings_.changed.connect([this](Setting setting) { settingChanged(setting); });
    keyFailureConnection_ =
        settings_.apiKeyStoreFailureChanged.connect([this] { notices_.post(&SettingsController::apiKeyStoreFailureChanged); });
    // The handlers above only hear of later changes, so the rows for what is already known are
    // built here.
    updateTools();
    updateCustomMCPs();
    // Comes last because it records the values that later posts are compared with.
    notices_.start();
}

// Each of the three handlers holds `this`, so none may stay connected after this object is gone.
SettingsController::~SettingsController() {
    model_.changed.disconnect(modelConnection_);
    settings_.changed.disconnect(settingsConnection_);
    settings_.apiKeyStoreFailureChanged.disconnect(keyFailureConnection_);
}

void SettingsController::drawerChanged(SettingsDrawerField field) {
    using C = SettingsController;
    switch (field) {
    case SettingsDrawerField::healthResults: notices_.post(&C::healthChanged); break;
    case SettingsDrawerField::isInstalling: notices_.post(&C::isInstallingChanged); break;
    case SettingsDrawerField::expandedSection: notices_.post(&C::expandedSectionChanged); break;
    case SettingsDrawerField::showFeedbackSheet: notices_.post(&C::showFeedbackSheetChanged); break;
    case SettingsDrawerField::detectedTools:
    // The cards are rows rather than a posted property, so these fields rebuild them.
    case SettingsDrawerField::toolInstalls: updateTools(); break;
    case SettingsDrawerField::isDetecting: notices_.post(&C::isDetectingChanged); break;
    case SettingsDrawerField::isFindingClaude: notices_.post(&C::isFindingClaudeChanged); break;
    case SettingsDrawerField::stableTessikPath: notices_.post(&C::stableTessikPathChanged); break;
    case SettingsDrawerField::muted: notices_.post(&C::soundOnChanged); break;
    }
}

void SettingsController::settingChanged(Setting setting) {
    // The custom rows depend on this setting alone, while the tool cards are rebuilt after every
    // setting change.
    if (setting == Setting::customMCPs) updateCustomMCPs();
    // Some settings read others (the knowledge base is kept per project, the provider follows
    // the tool): every setting's property is read again, and only those that moved are told.
    using C = SettingsController;
    // A property that reads a setting has to be listed here, or views bound to it keep the old
    // value when the setting changes.
    notices_.post<C>({&C::anthropicSelectedChanged, &C::anthropicAPIKeyChanged, &C::showsModelPickerChanged,
                      &C::selectedModelIndexChanged, &C::claudeCLIPathChanged, &C::devModeEnabledChanged,
                      &C::projectPathChanged, &C::maxTurnsChanged, &C::autoApproveFixesChanged,
                      &C::knowledgeBaseChanged, &C::enableFigmaMCPChanged, &C::enableLinearMCPChanged,
                      &C::enableSlackMCPChanged, &C::analyticsEnabledChanged});
    // A tool's card shows whether it is the chosen one.
    updateTools();
}

QVariantList SettingsController::sections() const {
    QVariantList list;
    for (const auto& section : kSettingsSections)
        list.append(QVariantMap{{"id", section.id}, {"title", section.title}, {"icon", section.icon}});
    return list;
}

QString SettingsController::expandedSection() const {
    // No open section reads as empty text.
    const auto& expanded = model_.fields().expandedSection;
    return expanded ? qs(*expanded) : QString();
}

void SettingsController::updateTools() {
    std::vector<ToolCard> cards;
    for (const auto& tool : model_.fields().detectedTools) {
        // Tools that were not found get no card, so a row number is not a position in
        // detectedTools: if only the second tool is found, its card is row 0. That is why the tool
        // calls below take an id.
        if (!tool.isDetected) continue;
        // The values are matched to ToolCard's fields by position. Several flags stand side by
        // side, and swapping two of them would still compile.
        cards.push_back({qs(tool.id), qs(tool.name), qs(tool.icon), qs(abbreviateHome(tool.configPath, model_.home())),
                         isToolSelected(settings_, tool), tool.hasMCP, tool.hasSkills, model_.isInstallingTool(tool.id),
                         qs(model_.installFailure(tool.id))});
    }
    tools_.update(cards);
}

bool SettingsController::isDetecting() const { return model_.fields().isDetecting; }
QString SettingsController::stableTessikPath() const { return qs(model_.fields().stableTessikPath.value_or("")); }
bool SettingsController::anthropicSelected() const { return isAnthropicAPISelected(settings_); }
QString SettingsController::anthropicAPIKey() const { return qs(settings_.anthropicAPIKey()); }
void SettingsController::setAnthropicAPIKey(const QString& value) { settings_.setAnthropicAPIKey(value.toStdString()); }
// fromLatin1() makes one character of each byte, so the constant must hold no multi-byte UTF-8
// text.
QString SettingsController::keyPlaceholder() const { return QString::fromLatin1(kAPIKeyPlaceholder); }
// Empty text stands for no failure. This has a core signal of its own, so settingChanged() does
// not post it.
QString SettingsController::apiKeyStoreFailure() const {
    return qs(settings_.apiKeyStoreFailure().value_or(""));
}
// The namespace is needed to reach the free function; the bare name would call this method again.
bool SettingsController::showsModelPicker() const { return varnel::showsModelPicker(settings_); }

QStringList SettingsController::modelNames() const {
    QStringList names;
    // The names follow the order of kAllAgentModels, so a row in the picker is an index into that
    // array.
    for (auto model : kAllAgentModels) names.append(qs(std::string(displayName(model))));
    return names;
}

// Reads the enum's number as the row, while the setter looks the row up in kAllAgentModels. The
// array must therefore list the models in enum order from 0, or choosing row 2 would read back as
// a different row.
int SettingsController::selectedModelIndex() const { return static_cast<int>(settings_.selectedModel()); }
void SettingsController::setSelectedModelIndex(int index) {
    // A picker without a selection reports -1; that and any index past the end leave the setting
    // as it is.
    if (index >= 0 && index < static_cast<int>(kAllAgentModels.size()))
        settings_.setSelectedModel(kAllAgentModels[static_cast<std::size_t>(index)]);
}
QString SettingsController::claudeCLIPath() const { return qs(settings_.claudeCLIPath()); }
void SettingsController::setClaudeCLIPath(const QString& value) { settings_.setClaudeCLIPath(value.toStdString()); }
bool SettingsController::isFindingClaude() const { return model_.fields().isFindingClaude; }
bool SettingsController::devModeEnabled() const { return settings_.devModeEnabled(); }
void SettingsController::setDevModeEnabled(bool value) { settings_.setDevModeEnabled(value); }
QString SettingsController::projectPath() const { return qs(settings_.projectPath()); }
void SettingsController::setProjectPath(const QString& value) { settings_.setProjectPath(value.toStdString()); }
// The view works in slider units, not turns. Reading converts the setting to a slider value and
// writing leaves the way back to the model, so the two conversions have to agree or the handle
// would jump after a drag.
double SettingsController::maxTurns() const { return maxTurnsSliderValue(settings_.maxTurns()); }
void SettingsController::setMaxTurns(double sliderValue) { model_.setMaxTurnsFromSlider(sliderValue); }
bool SettingsController::autoApproveFixes() const { return settings_.autoApproveFixes(); }
void SettingsController::setAutoApproveFixes(bool value) { settings_.setAutoApproveFixes(value); }
QString SettingsController::knowledgeBase() const { return qs(settings_.knowledgeBase()); }
void SettingsController::setKnowledgeBase(const QString& value) {
    // A text field can echo the value it was just given; comparing first keeps that from being
    // stored again.
    if (value != knowledgeBase()) settings_.setKnowledgeBase(value.toStdString());
}
bool SettingsController::enableFigmaMCP() const { return settings_.enableFigmaMCP(); }
void SettingsController::setEnableFigmaMCP(bool value) { settings_.setEnableFigmaMCP(value); }
bool SettingsController::enableLinearMCP() const { return settings_.enableLinearMCP(); }
void SettingsController::setEnableLinearMCP(bool value) { settings_.setEnableLinearMCP(value); }
bool SettingsController::enableSlackMCP() const { return settings_.enableSlackMCP(); }
void SettingsController::setEnableSlackMCP(bool value) { settings_.setEnableSlackMCP(value); }
QVariant SettingsController::figmaHealth() const { return healthOf(model_.fields().healthResults, &HealthResults::figma); }
QVariant SettingsController::linearHealth() const { return healthOf(model_.fields().healthResults, &HealthResults::linear); }

void SettingsController::updateCustomMCPs() {
    std::vector<CustomMCPRow> rows;
    for (const auto& entry : settings_.customMCPs())
        rows.push_back({static_cast<int>(rows.size()), qs(entry.name), qs(entry.command), entry.enabled});
    customMCPs_.update(rows);
}

bool SettingsController::isInstalling() const { return model_.fields().isInstalling; }
bool SettingsController::analyticsEnabled() const { return settings_.analyticsEnabled(); }
void SettingsController::setAnalyticsEnabled(bool value) { settings_.setAnalyticsEnabled(value); }
bool SettingsController::soundOn() const { return model_.isSoundOn(); }
void SettingsController::setSoundOn(bool value) { model_.setSoundOn(value); }
QString SettingsController::versionText() const { return qs(model_.versionText()); }
bool SettingsController::canSendFeedback() const { return model_.canSendFeedback(); }
QString SettingsController::feedbackUnavailableReason() const { return qs(model_.feedbackUnavailableReason()); }
bool SettingsController::showFeedbackSheet() const { return model_.fields().showFeedbackSheet; }
void SettingsController::setShowFeedbackSheet(bool show) { model_.setShowFeedbackSheet(show); }

void SettingsController::appear(const QString& section) {
    // QML passes empty text when no section is asked for, and the model gets that as no value.
    model_.appear(section.isEmpty() ? std::nullopt : std::optional<std::string>(section.toStdString()));
}
void SettingsController::disappear() { model_.disappear(); }
void SettingsController::toggleSection(const QString& id) { model_.toggleSection(id.toStdString()); }
void SettingsController::refreshTools() { model_.refreshTools(); }
void SettingsController::chooseTool(const QString& toolId) { model_.chooseTool(toolId.toStdString()); }
void SettingsController::chooseAnthropicAPI() { model_.chooseAnthropicAPI(); }
void SettingsController::installMCP(const QString& toolId) { model_.installMCP(toolId.toStdString()); }
void SettingsController::installSkill(const QString& toolId) { model_.installSkill(toolId.toStdString()); }
void SettingsController::copyStableTessikPath() { model_.copyStableTessikPath(); }
void SettingsController::autoDetectClaude() { model_.autoDetectClaude(); }
void SettingsController::browseProjectFolder() { model_.browseProjectFolder(); }
void SettingsController::addCustomMCP() { model_.addCustomMCP(); }
void SettingsController::setCustomName(int index, const QString& text) {
    // The cast would turn -1 into the largest std::size_t, so negative indexes stop here. The same
    // holds for the other custom MCP calls below.
    if (index >= 0) model_.editCustomMCP(static_cast<std::size_t>(index), CustomMCPField::name, text.toStdString());
}
void SettingsController::setCustomCommand(int index, const QString& text) {
    if (index >= 0) model_.editCustomMCP(static_cast<std::size_t>(index), CustomMCPField::command, text.toStdString());
}
void SettingsController::setCustomEnabled(int index, bool enabled) {
    // The flag comes after the text argument, so some text has to be passed to reach it.
    if (index >= 0) model_.editCustomMCP(static_cast<std::size_t>(index), CustomMCPField::enabled, "", enabled);
}
void SettingsController::removeCustomMCP(int index) {
    if (index >= 0) model_.removeCustomMCP(static_cast<std::size_t>(index));
}
void SettingsController::installEnabled() { model_.installEnabled(); }
void SettingsController::openWebsite() { model_.openWebsite(); }
void SettingsController::resetAllSettings() { model_.resetAllSettings(); }

void SettingsController::postExpandSettingsSection(const QVariant& object) {
    EventObject event;
    // Text is tested first because a QString also counts as convertible to double: "tools" would
    // pass the second test and become 0. Other values, undefined among them, leave the event as it
    // was made, and it is still emitted.
    if (object.typeId() == QMetaType::QString) event = object.toString().toStdString();
    else if (object.canConvert<double>() && object.isValid()) event = object.toDouble();
    model_.events().expandSettingsSection.emit(event);
}

void SettingsController::requestFolder(std::function<void(std::optional<std::string>)> done) {
    // Stored before the signal goes out, since a directly connected handler runs inside the emit
    // and may close the panel at once.
    pendingFolder_ = std::move(done);
    Q_EMIT folderRequested();
}

void SettingsController::folderPanelClosed(const QString& path) {
    // With no request waiting, a close is ignored, so a panel that reports twice answers once.
    if (!pendingFolder_) return;
    auto done = std::move(pendingFolder_);
    // A moved-from std::function has no specified state, so it is cleared for the check above.
    // This happens before the callback runs, so the callback can ask for another folder without
    // its new request being wiped. An empty path reaches it as no choice.
    pendingFolder_ = nullptr;
    done(path.isEmpty() ? std::nullopt : std::optional<std::string>(path.toStdString()));
}

// Only announces the wish on the model's events; no section is opened here.
void SettingsController::postExpandAISettings() { model_.events().expandAISettings.emit(); }

}  // namespace varnel
