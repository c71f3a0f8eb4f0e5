#pragma once

// The main canvas (core CanvasModel) for QML: a property per view-state field, the phase,
// the run control and the drawers' flags. Changes arrive on the GUI thread, where the core
// lives; each property has its own change signal, told when the field it reads changed and
// its value moved (the phase, canRun and the timer when the session moved them), coalesced
// over a run's bursts.

#include "adapters/PropertyNotices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("adapters/ContextController.h")
Q_MOC_INCLUDE("adapters/DebriefAdapter.h")
Q_MOC_INCLUDE("adapters/PhoneController.h")
Q_MOC_INCLUDE("adapters/RecorderController.h")
Q_MOC_INCLUDE("adapters/TestCaseEditorController.h")
Q_MOC_INCLUDE("adapters/TopBarController.h")

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

class CanvasModel;
class ContextController;
class DebriefAdapter;
enum class CanvasField;
class PhoneController;
class RecorderController;
class TestCaseEditorController;
class TopBarController;

class CanvasController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(int phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool canRun READ canRun NOTIFY canRunChanged)
    Q_PROPERTY(bool showsFollowUpBar READ showsFollowUpBar NOTIFY showsFollowUpBarChanged)
    Q_PROPERTY(QString timerString READ timerString NOTIFY timerStringChanged)
    Q_PROPERTY(double phonePanelWidth READ phonePanelWidth WRITE setPhonePanelWidth NOTIFY phonePanelWidthChanged)
    Q_PROPERTY(QVariantList detectedDevices READ detectedDevices NOTIFY detectedDevicesChanged)
    Q_PROPERTY(QString selectedDeviceId READ selectedDeviceId NOTIFY selectedDeviceIdChanged)
    Q_PROPERTY(QString selectedDeviceName READ selectedDeviceName NOTIFY selectedDeviceNameChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(QString settingsInitialSection READ settingsInitialSection NOTIFY settingsInitialSectionChanged)
    Q_PROPERTY(bool showFeedbackSheet READ showFeedbackSheet WRITE setShowFeedbackSheet NOTIFY showFeedbackSheetChanged)
    Q_PROPERTY(bool showLibrary READ showLibrary WRITE setShowLibrary NOTIFY showLibraryChanged)
    Q_PROPERTY(bool showSetup READ showSetup WRITE setShowSetup NOTIFY showSetupChanged)
    Q_PROPERTY(bool showLessons READ showLessons WRITE setShowLessons NOTIFY showLessonsChanged)
    Q_PROPERTY(bool showRecording READ showRecording WRITE setShowRecording NOTIFY showRecordingChanged)
    Q_PROPERTY(bool showKnowledge READ showKnowledge WRITE setShowKnowledge NOTIFY showKnowledgeChanged)
    Q_PROPERTY(bool showSaveSheet READ showSaveSheet WRITE setShowSaveSheet NOTIFY showSaveSheetChanged)
    Q_PROPERTY(bool showFullLog READ showFullLog WRITE setShowFullLog NOTIFY showFullLogChanged)
    Q_PROPERTY(bool showInstallApp READ showInstallApp WRITE setShowInstallApp NOTIFY showInstallAppChanged)
    Q_PROPERTY(bool showInstallAPK READ showInstallAPK WRITE setShowInstallAPK NOTIFY showInstallAPKChanged)
    Q_PROPERTY(QString debriefTab READ debriefTab WRITE setDebriefTab NOTIFY debriefTabChanged)
    Q_PROPERTY(QString selectedTestCase READ selectedTestCase WRITE setSelectedTestCase NOTIFY selectedTestCaseChanged)
    // Types named with their namespace, as the QML tools know them.
    Q_PROPERTY(varnel::DebriefAdapter* debrief READ debrief CONSTANT)
    Q_PROPERTY(bool isGeneratingDiff READ isGeneratingDiff NOTIFY isGeneratingDiffChanged)
    Q_PROPERTY(int installedAppCount READ installedAppCount NOTIFY installedAppCountChanged)
    Q_PROPERTY(int cachedToolCount READ cachedToolCount NOTIFY cachedToolCountChanged)
    Q_PROPERTY(bool hasTestReport READ hasTestReport NOTIFY testReportChanged)
    Q_PROPERTY(QString reportSummary READ reportSummary NOTIFY testReportChanged)
    Q_PROPERTY(int cachedCompletedSteps READ cachedCompletedSteps NOTIFY cachedCompletedStepsChanged)
    Q_PROPERTY(QString cachedCurrentActivity READ cachedCurrentActivity NOTIFY cachedCurrentActivityChanged)
    Q_PROPERTY(QString cachedCurrentProvider READ cachedCurrentProvider NOTIFY cachedCurrentProviderChanged)
    Q_PROPERTY(int cachedProviderColor READ cachedProviderColor NOTIFY cachedProviderColorChanged)
    Q_PROPERTY(bool isPreWarmed READ isPreWarmed NOTIFY isPreWarmedChanged)
    Q_PROPERTY(bool isPolling READ isPolling NOTIFY isPollingChanged)
    // The device column (PhoneController), set before the views load.
    Q_PROPERTY(varnel::PhoneController* phone READ phone CONSTANT)
    // The top bar's, the context drawers' and the recorder's own controllers.
    Q_PROPERTY(varnel::TopBarController* topBarModel READ topBarModel NOTIFY partsChanged)
    Q_PROPERTY(varnel::ContextController* contextModel READ contextModel NOTIFY partsChanged)
    Q_PROPERTY(varnel::RecorderController* recorderModel READ recorderModel NOTIFY partsChanged)
public:
    struct Parts {
        TopBarController* topBar = nullptr;
        ContextController* context = nullptr;
        RecorderController* recorder = nullptr;
    };

    explicit CanvasController(CanvasModel& model, QObject* parent = nullptr);
    ~CanvasController() override;

    int phase() const;
    bool canRun() const;
    bool showsFollowUpBar() const;
    QString timerString() const;
    double phonePanelWidth() const;
    void setPhonePanelWidth(double width);
    QVariantList detectedDevices() const;
    QString selectedDeviceId() const;
    QString selectedDeviceName() const;
    bool showSettings() const;
    void setShowSettings(bool show);
    QString settingsInitialSection() const;
    bool showFeedbackSheet() const;
    void setShowFeedbackSheet(bool show);
    bool showLibrary() const;
    void setShowLibrary(bool show);
    bool showSetup() const;
    void setShowSetup(bool show);
    bool showLessons() const;
    void setShowLessons(bool show);
    bool showRecording() const;
    void setShowRecording(bool show);
    bool showKnowledge() const;
    void setShowKnowledge(bool show);
    bool showSaveSheet() const;
    void setShowSaveSheet(bool show);
    bool showFullLog() const;
    void setShowFullLog(bool show);
    bool showInstallApp() const;
    void setShowInstallApp(bool show);
    bool showInstallAPK() const;
    void setShowInstallAPK(bool show);
    QString debriefTab() const;
    void setDebriefTab(const QString& tab);  // "feed", "bugs" or "report"
    QString selectedTestCase() const;
    void setSelectedTestCase(const QString& id);
    DebriefAdapter* debrief() const;
    bool isGeneratingDiff() const;
    int installedAppCount() const;
    int cachedToolCount() const;
    bool hasTestReport() const;
    QString reportSummary() const;
    int cachedCompletedSteps() const;
    QString cachedCurrentActivity() const;
    QString cachedCurrentProvider() const;
    int cachedProviderColor() const;
    bool isPreWarmed() const;
    bool isPolling() const;
    PhoneController* phone() const { return phone_; }
    void setPhone(PhoneController* phone) { phone_ = phone; }
    TopBarController* topBarModel() const { return parts_.topBar; }
    ContextController* contextModel() const { return parts_.context; }
    RecorderController* recorderModel() const { return parts_.recorder; }
    void setParts(Parts parts);

    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();
    Q_INVOKABLE void selectDevice(const QString& id);
    Q_INVOKABLE void detectDevices();
    Q_INVOKABLE void refreshInstalledApps();
    Q_INVOKABLE void runTest();
    Q_INVOKABLE void runFromPlanField();
    Q_INVOKABLE void runOrStop();
    Q_INVOKABLE void stopTest();
    Q_INVOKABLE void sendFollowUp();
    Q_INVOKABLE void stopFollowUp();
    Q_INVOKABLE void generateFromDiff();
    Q_INVOKABLE void newTest();
    Q_INVOKABLE void requestSave();
    Q_INVOKABLE void toggleLibrary();
    Q_INVOKABLE void toggleLessons();
    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void toggleSetup();
    Q_INVOKABLE void openSystemStatus();
    Q_INVOKABLE void openSettings(const QString& section);
    // The save sheet's action: the draft made when the sheet opened, with the name given.
    Q_INVOKABLE void saveTestCase(const QString& name);
    // The save sheet's editor on a new draft; its Save stores the case and closes the sheet.
    Q_INVOKABLE varnel::TestCaseEditorController* openSaveEditor();
    // The top bar's Export: takes the report's text now and asks for a place through
    // `reportExportRequested`; the save panel answers with one of the two below. A cancel is
    // told through `reportExportCancelled`.
    Q_INVOKABLE void exportReportAsMarkdown();
    Q_INVOKABLE bool saveExportedReport(const QString& path);
    Q_INVOKABLE void cancelReportExport();
    // The save panel's question before it replaces the file at `path`; answered through
    // `reportReplaceAnswered`.
    Q_INVOKABLE void askToReplaceReport(const QString& path);

Q_SIGNALS:
    void phaseChanged();
    void canRunChanged();
    void showsFollowUpBarChanged();
    void timerStringChanged();
    void phonePanelWidthChanged();
    void detectedDevicesChanged();
    void selectedDeviceIdChanged();
    void selectedDeviceNameChanged();
    void showSettingsChanged();
    void settingsInitialSectionChanged();
    void showFeedbackSheetChanged();
    void showLibraryChanged();
    void showSetupChanged();
    void showLessonsChanged();
    void showRecordingChanged();
    void showKnowledgeChanged();
    void showSaveSheetChanged();
    void showFullLogChanged();
    void showInstallAppChanged();
    void showInstallAPKChanged();
    void debriefTabChanged();
    void selectedTestCaseChanged();
    void isGeneratingDiffChanged();
    void installedAppCountChanged();
    void cachedToolCountChanged();
    void testReportChanged();
    void cachedCompletedStepsChanged();
    void cachedCurrentActivityChanged();
    void cachedCurrentProviderChanged();
    void cachedProviderColorChanged();
    void isPreWarmedChanged();
    void isPollingChanged();
    void reportExportRequested(const QString& suggestedName);
    void reportExportCancelled(const QString& notice);
    void reportReplaceAnswered(const QString& path, bool replace);
    void partsChanged();

private:
    void fieldChanged(CanvasField field);

    CanvasModel& model_;
    DebriefAdapter* debrief_;
    std::optional<std::string> pendingReport_;
    QPointer<TestCaseEditorController> saveEditor_;
    std::uint64_t connection_ = 0;
    std::uint64_t derivedConnection_ = 0;
    // Each item of a run changes several fields: the views hear of a burst once.
    PropertyNotices notices_{*this, PropertyNotices::Timing::coalesced};
    PhoneController* phone_ = nullptr;
    Parts parts_;
};

}  // namespace varnel
