#pragma once

// The settings drawer (core SettingsDrawerModel) and the settings it edits, for QML. Every
// property is told through one `changed` signal; the rules live in the model.

#include <QObject>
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

class SettingsController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(QString expandedSection READ expandedSection NOTIFY changed)
    Q_PROPERTY(QVariantList tools READ tools NOTIFY changed)
    Q_PROPERTY(bool isDetecting READ isDetecting NOTIFY changed)
    Q_PROPERTY(QString stableTessikPath READ stableTessikPath NOTIFY changed)
    Q_PROPERTY(bool anthropicSelected READ anthropicSelected NOTIFY changed)
    Q_PROPERTY(QString anthropicAPIKey READ anthropicAPIKey WRITE setAnthropicAPIKey NOTIFY changed)
    Q_PROPERTY(QString keyPlaceholder READ keyPlaceholder CONSTANT)
    Q_PROPERTY(bool showsModelPicker READ showsModelPicker NOTIFY changed)
    Q_PROPERTY(QStringList modelNames READ modelNames CONSTANT)
    Q_PROPERTY(int selectedModelIndex READ selectedModelIndex WRITE setSelectedModelIndex NOTIFY changed)
    Q_PROPERTY(QString claudeCLIPath READ claudeCLIPath WRITE setClaudeCLIPath NOTIFY changed)
    Q_PROPERTY(bool isFindingClaude READ isFindingClaude NOTIFY changed)
    Q_PROPERTY(bool devModeEnabled READ devModeEnabled WRITE setDevModeEnabled NOTIFY changed)
    Q_PROPERTY(QString projectPath READ projectPath WRITE setProjectPath NOTIFY changed)
    Q_PROPERTY(double maxTurns READ maxTurns WRITE setMaxTurns NOTIFY changed)
    Q_PROPERTY(bool autoApproveFixes READ autoApproveFixes WRITE setAutoApproveFixes NOTIFY changed)
    Q_PROPERTY(QString knowledgeBase READ knowledgeBase WRITE setKnowledgeBase NOTIFY changed)
    Q_PROPERTY(bool enableFigmaMCP READ enableFigmaMCP WRITE setEnableFigmaMCP NOTIFY changed)
    Q_PROPERTY(bool enableLinearMCP READ enableLinearMCP WRITE setEnableLinearMCP NOTIFY changed)
    Q_PROPERTY(bool enableSlackMCP READ enableSlackMCP WRITE setEnableSlackMCP NOTIFY changed)
    Q_PROPERTY(QVariant figmaHealth READ figmaHealth NOTIFY changed)
    Q_PROPERTY(QVariant linearHealth READ linearHealth NOTIFY changed)
    Q_PROPERTY(QVariantList customMCPs READ customMCPs NOTIFY changed)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY changed)
    Q_PROPERTY(bool analyticsEnabled READ analyticsEnabled WRITE setAnalyticsEnabled NOTIFY changed)
    Q_PROPERTY(bool soundOn READ soundOn WRITE setSoundOn NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(bool canSendFeedback READ canSendFeedback CONSTANT)
    Q_PROPERTY(QString feedbackUnavailableReason READ feedbackUnavailableReason CONSTANT)
    Q_PROPERTY(bool showFeedbackSheet READ showFeedbackSheet WRITE setShowFeedbackSheet NOTIFY changed)
public:
    explicit SettingsController(SettingsDrawerModel& model, QObject* parent = nullptr);
    ~SettingsController() override;

    QVariantList sections() const;
    QString expandedSection() const;
    QVariantList tools() const;
    bool isDetecting() const;
    QString stableTessikPath() const;
    bool anthropicSelected() const;
    QString anthropicAPIKey() const;
    void setAnthropicAPIKey(const QString& value);
    QString keyPlaceholder() const;
    bool showsModelPicker() const;
    QStringList modelNames() const;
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
    QVariant figmaHealth() const;
    QVariant linearHealth() const;
    QVariantList customMCPs() const;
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
    Q_INVOKABLE void setCustomName(int index, const QString& text);
    Q_INVOKABLE void setCustomCommand(int index, const QString& text);
    Q_INVOKABLE void setCustomEnabled(int index, bool enabled);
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
    Q_INVOKABLE void folderPanelClosed(const QString& path);

Q_SIGNALS:
    void changed();
    void folderRequested();

private:
    SettingsDrawerModel& model_;
    UserSettings& settings_;
    std::uint64_t modelConnection_ = 0;
    std::uint64_t settingsConnection_ = 0;
    std::function<void(std::optional<std::string>)> pendingFolder_;
};

}  // namespace varnel
