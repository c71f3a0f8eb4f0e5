#pragma once

// The main canvas (core CanvasModel) for QML: a property per view-state field, the phase,
// the run control and the drawers' flags. Changes arrive on the GUI thread, where the core
// lives; every field change, and every session change that moves the phase, canRun or the
// timer, is told through `fieldsChanged`.

#include "CoalescedNotice.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

class CanvasModel;
class DebriefAdapter;

class CanvasController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int phase READ phase NOTIFY fieldsChanged)
    Q_PROPERTY(bool canRun READ canRun NOTIFY fieldsChanged)
    Q_PROPERTY(QString timerString READ timerString NOTIFY fieldsChanged)
    Q_PROPERTY(double phonePanelWidth READ phonePanelWidth WRITE setPhonePanelWidth NOTIFY fieldsChanged)
    Q_PROPERTY(QVariantList detectedDevices READ detectedDevices NOTIFY fieldsChanged)
    Q_PROPERTY(QString selectedDeviceId READ selectedDeviceId NOTIFY fieldsChanged)
    Q_PROPERTY(QString selectedDeviceName READ selectedDeviceName NOTIFY fieldsChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY fieldsChanged)
    Q_PROPERTY(QString settingsInitialSection READ settingsInitialSection NOTIFY fieldsChanged)
    Q_PROPERTY(bool showFeedbackSheet READ showFeedbackSheet WRITE setShowFeedbackSheet NOTIFY fieldsChanged)
    Q_PROPERTY(bool showLibrary READ showLibrary WRITE setShowLibrary NOTIFY fieldsChanged)
    Q_PROPERTY(bool showSetup READ showSetup WRITE setShowSetup NOTIFY fieldsChanged)
    Q_PROPERTY(bool showLessons READ showLessons WRITE setShowLessons NOTIFY fieldsChanged)
    Q_PROPERTY(bool showRecording READ showRecording WRITE setShowRecording NOTIFY fieldsChanged)
    Q_PROPERTY(bool showKnowledge READ showKnowledge WRITE setShowKnowledge NOTIFY fieldsChanged)
    Q_PROPERTY(bool showSaveSheet READ showSaveSheet WRITE setShowSaveSheet NOTIFY fieldsChanged)
    Q_PROPERTY(bool showFullLog READ showFullLog WRITE setShowFullLog NOTIFY fieldsChanged)
    Q_PROPERTY(bool showInstallApp READ showInstallApp WRITE setShowInstallApp NOTIFY fieldsChanged)
    Q_PROPERTY(bool showInstallAPK READ showInstallAPK WRITE setShowInstallAPK NOTIFY fieldsChanged)
    Q_PROPERTY(QString debriefTab READ debriefTab WRITE setDebriefTab NOTIFY fieldsChanged)
    Q_PROPERTY(QString selectedTestCase READ selectedTestCase WRITE setSelectedTestCase NOTIFY fieldsChanged)
    Q_PROPERTY(QObject* debrief READ debrief CONSTANT)
    Q_PROPERTY(bool isGeneratingDiff READ isGeneratingDiff NOTIFY fieldsChanged)
    Q_PROPERTY(int installedAppCount READ installedAppCount NOTIFY fieldsChanged)
    Q_PROPERTY(int cachedToolCount READ cachedToolCount NOTIFY fieldsChanged)
    Q_PROPERTY(bool hasTestReport READ hasTestReport NOTIFY fieldsChanged)
    Q_PROPERTY(QString reportSummary READ reportSummary NOTIFY fieldsChanged)
    Q_PROPERTY(int cachedCompletedSteps READ cachedCompletedSteps NOTIFY fieldsChanged)
    Q_PROPERTY(QString cachedCurrentActivity READ cachedCurrentActivity NOTIFY fieldsChanged)
    Q_PROPERTY(QString cachedCurrentProvider READ cachedCurrentProvider NOTIFY fieldsChanged)
    Q_PROPERTY(int cachedProviderColor READ cachedProviderColor NOTIFY fieldsChanged)
    Q_PROPERTY(bool isPreWarmed READ isPreWarmed NOTIFY fieldsChanged)
    Q_PROPERTY(bool isPolling READ isPolling NOTIFY fieldsChanged)
    // The device column (PhoneController), set before the views load.
    Q_PROPERTY(QObject* phone READ phone CONSTANT)
    // The top bar's, the context drawers' and the recorder's own controllers.
    Q_PROPERTY(QObject* topBarModel READ topBarModel NOTIFY partsChanged)
    Q_PROPERTY(QObject* contextModel READ contextModel NOTIFY partsChanged)
    Q_PROPERTY(QObject* recorderModel READ recorderModel NOTIFY partsChanged)
public:
    struct Parts {
        QObject* topBar = nullptr;
        QObject* context = nullptr;
        QObject* recorder = nullptr;
    };

    explicit CanvasController(CanvasModel& model, QObject* parent = nullptr);
    ~CanvasController() override;

    int phase() const;
    bool canRun() const;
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
    QObject* debrief() const;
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
    QObject* phone() const { return phone_; }
    void setPhone(QObject* phone) { phone_ = phone; }
    QObject* topBarModel() const { return parts_.topBar; }
    QObject* contextModel() const { return parts_.context; }
    QObject* recorderModel() const { return parts_.recorder; }
    void setParts(Parts parts);

    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();
    Q_INVOKABLE void selectDevice(const QString& id);
    Q_INVOKABLE void detectDevices();
    Q_INVOKABLE void refreshInstalledApps();
    Q_INVOKABLE void runTest();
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
    Q_INVOKABLE QObject* openSaveEditor();
    // The top bar's Export: takes the report's text now and asks for a place through
    // `reportExportRequested`; the save panel answers with one of the two below.
    Q_INVOKABLE void exportReportAsMarkdown();
    Q_INVOKABLE bool saveExportedReport(const QString& path);
    Q_INVOKABLE void cancelReportExport();

Q_SIGNALS:
    void fieldsChanged();
    void reportExportRequested(const QString& suggestedName);
    void partsChanged();

private:
    CanvasModel& model_;
    DebriefAdapter* debrief_;
    std::optional<std::string> pendingReport_;
    QPointer<QObject> saveEditor_;
    std::uint64_t connection_ = 0;
    std::uint64_t derivedConnection_ = 0;
    // Each item of a run changes several fields: the views hear of them once.
    CoalescedNotice fieldsNotice_{[this] { Q_EMIT fieldsChanged(); }};
    QObject* phone_ = nullptr;
    Parts parts_;
};

}  // namespace varnel
