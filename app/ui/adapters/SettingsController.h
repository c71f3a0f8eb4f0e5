/*
 * Bridges the settings drawer to QML: values go out through property getters and come back through
 * WRITE setters or invokable actions. Changes travel the other way through two private handlers,
 * one for drawer fields and one for settings, which stand between the core's notices and the Qt
 * signals. The tool cards and custom server rows live in list models the controller owns, so their
 * rows can change without a new property value. Picking a folder starts in the core: it leaves a
 * callback, a signal asks the view, and the view's answer returns through an invokable call.
 */
#pragma once

// The settings drawer (core SettingsDrawerModel) and the settings it edits, for QML. Each
// property has its own change signal, told when the drawer field or the setting it reads
// changed (and its value moved); the two lists are keyed models. The rules live in the model.

#include "adapters/PropertyNotices.h"
#include "adapters/SettingsListModels.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace varnel {

class SettingsDrawerModel;
class UserSettings;
// These opaque declarations are enough to pass the enums by value, because a scoped enum with no
// stated type is based on int. If a definition takes another underlying type, its declaration here
// has to name the same one.
enum class SettingsDrawerField;
enum class Setting;

// QML can name this type but not create one, since an instance needs a model handed over from C++.
// Properties marked CONSTANT have no change signal, so a binding to one is not read again and its
// value must stay fixed while the controller lives.
class SettingsController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(QString expandedSection READ expandedSection NOTIFY expandedSectionChanged)
    Q_PROPERTY(QObject* tools READ tools CONSTANT)
    Q_PROPERTY(bool isDetecting READ isDetecting NOTIFY isDetectingChanged)
    Q_PROPERTY(QString stableTessikPath READ stableTessikPath NOTIFY stableTessikPathChanged)
    Q_PROPERTY(bool anthropicSelected READ anthropicSelected NOTIFY anthropicSelectedChanged)
    Q_PROPERTY(QString anthropicAPIKey READ anthropicAPIKey WRITE setAnthropicAPIKey NOTIFY anthropicAPIKeyChanged)
    Q_PROPERTY(QString keyPlaceholder READ keyPlaceholder CONSTANT)
    // Why the key is kept in the settings file, not the secret store; empty while the store holds it.
    Q_PROPERTY(QString apiKeyStoreFailure READ apiKeyStoreFailure NOTIFY apiKeyStoreFailureChanged)
    Q_PROPERTY(bool showsModelPicker READ showsModelPicker NOTIFY showsModelPickerChanged)
    Q_PROPERTY(QStringList modelNames READ modelNames CONSTANT)
    Q_PROPERTY(int selectedModelIndex READ selectedModelIndex WRITE setSelectedModelIndex NOTIFY selectedModelIndexChanged)
    Q_PROPERTY(QString claudeCLIPath READ claudeCLIPath WRITE setClaudeCLIPath NOTIFY claudeCLIPathChanged)
    Q_PROPERTY(bool isFindingClaude READ isFindingClaude NOTIFY isFindingClaudeChanged)
    Q_PROPERTY(bool devModeEnabled READ devModeEnabled WRITE setDevModeEnabled NOTIFY devModeEnabledChanged)
    Q_PROPERTY(QString projectPath READ projectPath WRITE setProjectPath NOTIFY projectPathChanged)
    Q_PROPERTY(double maxTurns READ maxTurns WRITE setMaxTurns NOTIFY maxTurnsChanged)
    Q_PROPERTY(bool autoApproveFixes READ autoApproveFixes WRITE setAutoApproveFixes NOTIFY autoApproveFixesChanged)
    Q_PROPERTY(QString knowledgeBase READ knowledgeBase WRITE setKnowledgeBase NOTIFY knowledgeBaseChanged)
    Q_PROPERTY(bool enableFigmaMCP READ enableFigmaMCP WRITE setEnableFigmaMCP NOTIFY enableFigmaMCPChanged)
    Q_PROPERTY(bool enableLinearMCP READ enableLinearMCP WRITE setEnableLinearMCP NOTIFY enableLinearMCPChanged)
    Q_PROPERTY(bool enableSlackMCP READ enableSlackMCP WRITE setEnableSlackMCP NOTIFY enableSlackMCPChanged)
    Q_PROPERTY(QVariant figmaHealth READ figmaHealth NOTIFY healthChanged)
    Q_PROPERTY(QVariant linearHealth READ linearHealth NOTIFY healthChanged)
    Q_PROPERTY(QObject* customMCPs READ customMCPs CONSTANT)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY isInstallingChanged)
    Q_PROPERTY(bool analyticsEnabled READ analyticsEnabled WRITE setAnalyticsEnabled NOTIFY analyticsEnabledChanged)
    Q_PROPERTY(bool soundOn READ soundOn WRITE setSoundOn NOTIFY soundOnChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(bool canSendFeedback READ canSendFeedback CONSTANT)
    Q_PROPERTY(QString feedbackUnavailableReason READ feedbackUnavailableReason CONSTANT)
    Q_PROPERTY(bool showFeedbackSheet READ showFeedbackSheet WRITE setShowFeedbackSheet NOTIFY showFeedbackSheetChanged)
public:
    // The model is borrowed, not owned, and has to outlive the controller.
    explicit SettingsController(SettingsDrawerModel& model, QObject* parent = nullptr);
    ~SettingsController() override;

    QVariantList sections() const;
    QString expandedSection() const;
    // The detected tools' cards and the custom servers' rows (SettingsListModels).
    QObject* tools() { return &tools_; }
    bool isDetecting() const;
    QString stableTessikPath() const;
    bool anthropicSelected() const;
    QString anthropicAPIKey() const;
    void setAnthropicAPIKey(const QString& value);
    QString keyPlaceholder() const;
    QString apiKeyStoreFailure() const;
    bool showsModelPicker() const;
    QStringList modelNames() const;
    // A position that goes with `modelNames`. That list is CONSTANT, so an index keeps meaning the
    // same name for as long as the controller lives.
    int selectedModelIndex() const;
    void setSelectedModelIndex(int index);
    QString claudeCLIPath() const;
    void setClaudeCLIPath(const QString& value);
    bool isFindingClaude() const;
    bool devModeEnabled() const;
    void setDevModeEnabled(bool value);
    QString projectPath() const;
    void setProjectPath(const QString& value);
    double maxTurns() const;
    // Takes a double because QML sliders work in real numbers; the getter returns one too, so the
    // slider binds to it directly.
    void setMaxTurns(double sliderValue);
    bool autoApproveFixes() const;
    void setAutoApproveFixes(bool value);
    QString knowledgeBase() const;
    void setKnowledgeBase(const QString& value);
    bool enableFigmaMCP() const;
    void setEnableFigmaMCP(bool value);
    bool enableLinearMCP() const;
    void setEnableLinearMCP(bool value);
    bool enableSlackMCP() const;
    void setEnableSlackMCP(bool value);
    // A QVariant can also hold nothing, which QML sees as undefined, so a view should allow for a
    // health that has no value yet.
    QVariant figmaHealth() const;
    QVariant linearHealth() const;
    // Read as a property, not called as an invokable, and the difference matters: QML may take
    // ownership of a parentless object returned by an invokable call and delete it, which would be
    // fatal for a member held by value.
    QObject* customMCPs() { return &customMCPs_; }
    bool isInstalling() const;
    bool analyticsEnabled() const;
    void setAnalyticsEnabled(bool value);
    bool soundOn() const;
    void setSoundOn(bool value);
    QString versionText() const;
    bool canSendFeedback() const;
    QString feedbackUnavailableReason() const;
    bool showFeedbackSheet() const;
    void setShowFeedbackSheet(bool show);

    // The drawer's showing: `section` empty opens nothing.
    Q_INVOKABLE void appear(const QString& section);
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void toggleSection(const QString& id);
    Q_INVOKABLE void refreshTools();
    Q_INVOKABLE void chooseTool(const QString& toolId);
    Q_INVOKABLE void chooseAnthropicAPI();
    Q_INVOKABLE void installMCP(const QString& toolId);
    Q_INVOKABLE void installSkill(const QString& toolId);
    Q_INVOKABLE void copyStableTessikPath();
    Q_INVOKABLE void autoDetectClaude();
    Q_INVOKABLE void browseProjectFolder();
    Q_INVOKABLE void addCustomMCP();
    // `index` is the row's position, the same number that CustomMCPRow keeps as its id.
    Q_INVOKABLE void setCustomName(int index, const QString& text);
    Q_INVOKABLE void setCustomCommand(int index, const QString& text);
    Q_INVOKABLE void setCustomEnabled(int index, bool enabled);
    // Positions close up after a removal: with rows 0, 1 and 2, removing 1 leaves the former row 2
    // at position 1. A view must therefore use the row's current index and not one it stored
    // earlier.
    Q_INVOKABLE void removeCustomMCP(int index);
    Q_INVOKABLE void installEnabled();
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void resetAllSettings();
    // The application's requests for the drawer: a section id (only text counts) or the AI section.
    Q_INVOKABLE void postExpandSettingsSection(const QVariant& object);
    Q_INVOKABLE void postExpandAISettings();
    // The folder panel: the core asks through `requestFolder`, the view answers with the
    // chosen path (empty when cancelled).
    void requestFolder(std::function<void(std::optional<std::string>)> done);
    // Completes the exchange begun by `requestFolder`. A QString from QML has no separate "none",
    // so the empty path stands for cancelling, while the waiting callback takes an optional that
    // can say it outright.
    Q_INVOKABLE void folderPanelClosed(const QString& path);

Q_SIGNALS:
    void expandedSectionChanged();
    void isDetectingChanged();
    void stableTessikPathChanged();
    void anthropicSelectedChanged();
    void anthropicAPIKeyChanged();
    void apiKeyStoreFailureChanged();
    void showsModelPickerChanged();
    void selectedModelIndexChanged();
    void claudeCLIPathChanged();
    void isFindingClaudeChanged();
    void devModeEnabledChanged();
    void projectPathChanged();
    void maxTurnsChanged();
    void autoApproveFixesChanged();
    void knowledgeBaseChanged();
    void enableFigmaMCPChanged();
    void enableLinearMCPChanged();
    void enableSlackMCPChanged();
    // Shared by `figmaHealth` and `linearHealth`, so a change in one makes bindings to both read
    // again.
    void healthChanged();
    void isInstallingChanged();
    void analyticsEnabledChanged();
    void soundOnChanged();
    void showFeedbackSheetChanged();
    // Not a property's change signal but a request to the view to open its folder panel. It
    // carries no arguments, because the callback stays on the C++ side.
    void folderRequested();

private:
    void drawerChanged(SettingsDrawerField field);
    void settingChanged(Setting setting);
    // The list models hold plain copies of the row data, which do not follow the core by
    // themselves, so the copies have to be refreshed when their source changes.
    void updateTools();
    void updateCustomMCPs();

    SettingsDrawerModel& model_;
    // The constructor receives no settings argument, so this reference has to be bound in its
    // initialiser list. Being declared after `model_`, it may be initialised from it.
    UserSettings& settings_;
    // One id for each subscription, kept so that it can be ended separately; zero is the value
    // before connecting.
    std::uint64_t modelConnection_ = 0;
    std::uint64_t settingsConnection_ = 0;
    std::uint64_t keyFailureConnection_ = 0;
    // A single slot, so there is room for one unanswered folder request at a time.
    std::function<void(std::optional<std::string>)> pendingFolder_;
    // Held by value, so the addresses given to QML never change, which is what lets the `tools`
    // and `customMCPs` properties be CONSTANT.
    ToolCardListModel tools_;
    CustomMCPListModel customMCPs_;
    // Declared last on purpose or not, the position counts: it receives `*this` once the other
    // members exist, and it is destroyed before them.
    PropertyNotices notices_{*this, PropertyNotices::Timing::atOnce};
};

}  // namespace varnel
