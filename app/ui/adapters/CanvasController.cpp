/*
 * Stands between QML and the canvas model: property reads, writes and commands go straight to
 * CanvasModel, and the model's change signals come back through notices_, which is given the Qt
 * signals to raise. The drawer flags, the selection and the run's values stay in the model. Kept
 * here are the parts handed in, the debrief adapter, the current save editor and the report text
 * waiting for a file. An export takes two steps: the request stores the text and asks for a path,
 * then a save uses the text up or a cancel drops it.
 */
#include "adapters/CanvasController.h"

#include "adapters/DebriefAdapter.h"
#include "adapters/TestCaseEditorController.h"
#include "core/canvas/CanvasModel.h"
#include "core/canvas/ReportExport.h"

#include <QVariantMap>

namespace varnel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
// A missing value becomes an empty QString, so QML can't tell it from a text that is present but
// empty.
QString qs(const std::optional<std::string>& text) { return text ? qs(*text) : QString(); }

}  // namespace

// The debrief adapter is a Qt child of this controller and is deleted with it, so no destructor
// code frees it.
CanvasController::CanvasController(CanvasModel& model, QObject* parent)
    : QObject(parent), model_(model), debrief_(new DebriefAdapter(model, this)) {
    connection_ = model_.changed.connect([this](CanvasField field) { fieldChanged(field); });
    // This signal names no field, so all four derived properties are announced each time,
    // whichever of them moved.
    derivedConnection_ = model_.derivedChanged.connect(
        [this] { notices_.post<CanvasController>({&CanvasController::phaseChanged, &CanvasController::canRunChanged,
                                                  &CanvasController::showsFollowUpBarChanged,
                                                  &CanvasController::timerStringChanged}); });
    notices_.start();
}

// Maps one model field to the properties that read it. The switch has no default on purpose of
// coverage: with the compiler's switch warning on, a new CanvasField that is not listed here is
// pointed out. A property that comes to depend on a further field needs its signal added to that
// field's case.
void CanvasController::fieldChanged(CanvasField field) {
    using C = CanvasController;
    switch (field) {
    case CanvasField::phonePanelWidth: notices_.post(&C::phonePanelWidthChanged); break;
    case CanvasField::detectedDevices:
    // The list and the selection share a case because the name is looked up through the selected
    // device: a refreshed list can change the name while the id stays the same.
    case CanvasField::selectedDeviceId:
        // canRun leans on the device too.
        notices_.post<C>({&C::detectedDevicesChanged, &C::selectedDeviceIdChanged, &C::selectedDeviceNameChanged,
                          &C::canRunChanged});
        break;
    case CanvasField::showSettings: notices_.post(&C::showSettingsChanged); break;
    case CanvasField::settingsInitialSection: notices_.post(&C::settingsInitialSectionChanged); break;
    case CanvasField::showFeedbackSheet: notices_.post(&C::showFeedbackSheetChanged); break;
    case CanvasField::showLibrary: notices_.post(&C::showLibraryChanged); break;
    case CanvasField::showSetup: notices_.post(&C::showSetupChanged); break;
    case CanvasField::showLessons: notices_.post(&C::showLessonsChanged); break;
    case CanvasField::showRecording: notices_.post(&C::showRecordingChanged); break;
    case CanvasField::showKnowledge: notices_.post(&C::showKnowledgeChanged); break;
    case CanvasField::showSaveSheet: notices_.post(&C::showSaveSheetChanged); break;
    case CanvasField::showFullLog: notices_.post(&C::showFullLogChanged); break;
    case CanvasField::showInstallApp: notices_.post(&C::showInstallAppChanged); break;
    case CanvasField::showInstallAPK: notices_.post(&C::showInstallAPKChanged); break;
    case CanvasField::debriefTab: notices_.post(&C::debriefTabChanged); break;
    case CanvasField::selectedTestCase: notices_.post(&C::selectedTestCaseChanged); break;
    case CanvasField::isGeneratingDiff: notices_.post(&C::isGeneratingDiffChanged); break;
    case CanvasField::installedApps: notices_.post(&C::installedAppCountChanged); break;
    case CanvasField::cachedTools: notices_.post(&C::cachedToolCountChanged); break;
    // One notice serves two readers of this field, hasTestReport and reportSummary.
    case CanvasField::cachedTestReport: notices_.post(&C::testReportChanged); break;
    case CanvasField::cachedCompletedSteps: notices_.post(&C::cachedCompletedStepsChanged); break;
    case CanvasField::cachedCurrentActivity: notices_.post(&C::cachedCurrentActivityChanged); break;
    case CanvasField::cachedCurrentProvider: notices_.post(&C::cachedCurrentProviderChanged); break;
    case CanvasField::cachedProviderColor: notices_.post(&C::cachedProviderColorChanged); break;
    case CanvasField::isPreWarmed: notices_.post(&C::isPreWarmedChanged); break;
    // QML is told only whether a timer exists, since isPolling tests the optional and not its
    // content.
    case CanvasField::devicePollTimer: notices_.post(&C::isPollingChanged); break;
    // The device column's and the mirror's own (PhoneController), or read by no property here.
    case CanvasField::tapPulseVisible:
    case CanvasField::tapPulsePoint:
    case CanvasField::isScanningScreen:
    case CanvasField::scanLineY:
    case CanvasField::deviceScreenshots:
    case CanvasField::cachedAppIcon:
    case CanvasField::dividerDragStart:
    case CanvasField::isInstalling:
    case CanvasField::installOutcome: break;
    }
}

// Replaces the whole set at once, so a part left unset in the argument also clears the earlier
// one. The signal is raised directly, not through notices_, and also when the set is unchanged.
void CanvasController::setParts(Parts parts) {
    parts_ = parts;
    Q_EMIT partsChanged();
}

// Both subscriptions capture this, so they are cut before the members go. The model is held by
// reference and must still be alive here.
CanvasController::~CanvasController() {
    model_.changed.disconnect(connection_);
    model_.derivedChanged.disconnect(derivedConnection_);
}

// The phase crosses to QML as the enumerator's number, so reordering the enumerators changes what
// QML compares against.
int CanvasController::phase() const { return static_cast<int>(model_.phase()); }
bool CanvasController::canRun() const { return model_.canRun(); }
bool CanvasController::showsFollowUpBar() const { return model_.showsFollowUpBar(); }
QString CanvasController::timerString() const { return qs(model_.timerString()); }
double CanvasController::phonePanelWidth() const { return model_.fields().phonePanelWidth; }
void CanvasController::setPhonePanelWidth(double width) { model_.setPhonePanelWidth(width); }

// Builds a new list of maps at each read, so QML holds a snapshot and has to read again after
// detectedDevicesChanged. The keys are looked up by name in QML, where a renamed key reads as
// undefined and not as a build error.
QVariantList CanvasController::detectedDevices() const {
    QVariantList devices;
    for (const auto& device : model_.fields().detectedDevices) {
        devices.append(QVariantMap{{"id", qs(device.id)},
                                   {"name", qs(device.name)},
                                   {"platform", qs(device.platform)},
                                   {"isAndroid", device.isAndroid},
                                   {"icon", qs(device.icon)},
                                   {"logicalWidth", device.logicalWidth},
                                   {"logicalHeight", device.logicalHeight}});
    }
    return devices;
}

QString CanvasController::selectedDeviceId() const { return qs(model_.fields().selectedDeviceId); }
// Empty when the model finds no selected device.
QString CanvasController::selectedDeviceName() const {
    auto device = model_.selectedDevice();
    return device ? qs(device->name) : QString();
}

// For this and the panel flags below, a setter only asks the model. The notice follows when the
// model reports the field as changed, so QML should rely on the property and not on the value it
// wrote.
bool CanvasController::showSettings() const { return model_.fields().showSettings; }
void CanvasController::setShowSettings(bool show) { model_.setShowSettings(show); }
QString CanvasController::settingsInitialSection() const { return qs(model_.fields().settingsInitialSection); }
bool CanvasController::showFeedbackSheet() const { return model_.fields().showFeedbackSheet; }
void CanvasController::setShowFeedbackSheet(bool show) { model_.setShowFeedbackSheet(show); }
bool CanvasController::showLibrary() const { return model_.fields().showLibrary; }
void CanvasController::setShowLibrary(bool show) { model_.setShowLibrary(show); }
bool CanvasController::showSetup() const { return model_.fields().showSetup; }
void CanvasController::setShowSetup(bool show) { model_.setShowSetup(show); }
bool CanvasController::showLessons() const { return model_.fields().showLessons; }
void CanvasController::setShowLessons(bool show) { model_.setShowLessons(show); }
bool CanvasController::showRecording() const { return model_.fields().showRecording; }
void CanvasController::setShowRecording(bool show) { model_.setShowRecording(show); }
bool CanvasController::showKnowledge() const { return model_.fields().showKnowledge; }
void CanvasController::setShowKnowledge(bool show) { model_.setShowKnowledge(show); }
bool CanvasController::showSaveSheet() const { return model_.fields().showSaveSheet; }
void CanvasController::setShowSaveSheet(bool show) { model_.setShowSaveSheet(show); }
bool CanvasController::showFullLog() const { return model_.fields().showFullLog; }
void CanvasController::setShowFullLog(bool show) { model_.setShowFullLog(show); }
bool CanvasController::showInstallApp() const { return model_.fields().showInstallApp; }
void CanvasController::setShowInstallApp(bool show) { model_.setShowInstallApp(show); }
bool CanvasController::showInstallAPK() const { return model_.fields().showInstallAPK; }
void CanvasController::setShowInstallAPK(bool show) { model_.setShowInstallAPK(show); }

// The tab crosses as a word, and setDebriefTab must accept the same three spellings, or a value
// read here could not be written back.
QString CanvasController::debriefTab() const {
    switch (model_.fields().debriefTab) {
    case DebriefTab::feed: return QStringLiteral("feed");
    case DebriefTab::bugs: return QStringLiteral("bugs");
    case DebriefTab::report: return QStringLiteral("report");
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

// An unknown word matches none of the tests and leaves the tab as it was; the comparison is
// case-sensitive, so "Feed" changes nothing.
void CanvasController::setDebriefTab(const QString& tab) {
    if (tab == QStringLiteral("feed")) model_.setDebriefTab(DebriefTab::feed);
    if (tab == QStringLiteral("bugs")) model_.setDebriefTab(DebriefTab::bugs);
    if (tab == QStringLiteral("report")) model_.setDebriefTab(DebriefTab::report);
}
QString CanvasController::selectedTestCase() const { return qs(model_.fields().selectedTestCase); }
void CanvasController::setSelectedTestCase(const QString& id) {
    // A card's tap selects; there is no way back to none.
    if (!id.isEmpty()) model_.setSelectedTestCase(id.toStdString());
}
DebriefAdapter* CanvasController::debrief() const { return debrief_; }

bool CanvasController::isGeneratingDiff() const { return model_.fields().isGeneratingDiff; }
int CanvasController::installedAppCount() const { return static_cast<int>(model_.fields().installedApps.size()); }
int CanvasController::cachedToolCount() const { return static_cast<int>(model_.fields().cachedTools.size()); }
bool CanvasController::hasTestReport() const { return model_.fields().cachedTestReport.has_value(); }
// Empty both without a report and for a report with an empty summary; hasTestReport tells the two
// apart.
QString CanvasController::reportSummary() const {
    const auto& report = model_.fields().cachedTestReport;
    return report ? qs(report->summary) : QString();
}
int CanvasController::cachedCompletedSteps() const { return static_cast<int>(model_.fields().cachedCompletedSteps); }
QString CanvasController::cachedCurrentActivity() const { return qs(model_.fields().cachedCurrentActivity); }
QString CanvasController::cachedCurrentProvider() const { return qs(model_.fields().cachedCurrentProvider); }
int CanvasController::cachedProviderColor() const { return static_cast<int>(model_.fields().cachedProviderColor); }
bool CanvasController::isPreWarmed() const { return model_.fields().isPreWarmed; }
bool CanvasController::isPolling() const { return model_.fields().devicePollTimer.has_value(); }

// The plain commands from here on return nothing to QML; their effects show through the properties
// and their notices.
void CanvasController::show() { model_.show(); }
void CanvasController::hide() { model_.hide(); }
// An empty id stands for no device: "" reaches the model as nullopt, not as a device whose id is
// an empty text.
void CanvasController::selectDevice(const QString& id) {
    model_.selectDevice(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
}
void CanvasController::detectDevices() { model_.detectDevices(); }
void CanvasController::refreshInstalledApps() { model_.refreshInstalledApps(); }
void CanvasController::runTest() { model_.runTest(); }
void CanvasController::runFromPlanField() { model_.runFromPlanField(); }
void CanvasController::runOrStop() { model_.runOrStop(); }
void CanvasController::stopTest() { model_.stopTest(); }
void CanvasController::sendFollowUp() { model_.sendFollowUp(); }
void CanvasController::stopFollowUp() { model_.stopFollowUp(); }
void CanvasController::generateFromDiff() { model_.generateFromDiff(); }
void CanvasController::newTest() { model_.newTest(); }
void CanvasController::requestSave() { model_.requestSave(); }
// The toggles flip the flag the model holds now, so they stay right when something other than QML
// opened or closed the drawer.
void CanvasController::toggleLibrary() { model_.setShowLibrary(!model_.fields().showLibrary); }
void CanvasController::toggleLessons() { model_.setShowLessons(!model_.fields().showLessons); }
void CanvasController::toggleRecording() { model_.setShowRecording(!model_.fields().showRecording); }
void CanvasController::toggleSetup() { model_.setShowSetup(!model_.fields().showSetup); }
void CanvasController::openSystemStatus() { model_.openSystemStatus(); }
// An empty section is passed on as nullopt, meaning that no section was asked for.
void CanvasController::openSettings(const QString& section) {
    model_.openSettings(section.isEmpty() ? std::nullopt : std::optional<std::string>(section.toStdString()));
}

// Keeps at most one editor: opening again deletes the previous one, so a pointer from an earlier
// call must not be used afterwards. The new editor starts from the model's draft, and its save
// callback leads back to the model. As a child of this controller it can't outlive the this that
// the callback captures.
TestCaseEditorController* CanvasController::openSaveEditor() {
    delete saveEditor_;
    saveEditor_ = new TestCaseEditorController("Save Test Case", model_.draftTestCase(),
                                               [this](const SavedTestCase& testCase) { model_.saveTestCase(testCase); },
                                               this);
    return saveEditor_;
}

// Saves without the editor: the draft is taken at the moment of the call and only its name is
// replaced. An empty name is not refused here.
void CanvasController::saveTestCase(const QString& name) {
    auto draft = model_.draftTestCase();
    draft.name = name.toStdString();
    model_.saveTestCase(draft);
}

void CanvasController::exportReportAsMarkdown() {
    // The text is fixed before the signal goes out, because a directly connected handler may call
    // saveExportedReport at once. It also means the file gets the report as it was when asked for,
    // even if the canvas moves on while a path is chosen. A second request replaces the waiting
    // text.
    pendingReport_ = model_.reportMarkdown();
    Q_EMIT reportExportRequested(qs(ReportExport::suggestedReportName(tessik::Date::now())));
}

bool CanvasController::saveExportedReport(const QString& path) {
    // An empty path fails but leaves the text waiting, so a later call with a real path can still
    // save it.
    if (!pendingReport_ || path.isEmpty()) return false;
    auto text = std::move(*pendingReport_);
    // Moving out of the optional leaves it engaged, so without the reset a second call would pass
    // the check above and write whatever the move left behind. The text is used up even if the
    // write fails; another try has to start with exportReportAsMarkdown.
    pendingReport_.reset();
    return model_.saveReport(ReportExport::markdownPath(path.toStdString()), text);
}

// Only asks and reports the answer; it neither writes nor drops the waiting text. The path is
// returned with the answer, so the receiver knows which file it concerns and can then save or
// choose again.
void CanvasController::askToReplaceReport(const QString& path) {
    // The answer may come after this controller is deleted; the QPointer is null by then and the
    // answer is ignored.
    model_.askToReplaceReport(path.toStdString(), [self = QPointer(this), path](bool replace) {
        if (self) Q_EMIT self->reportReplaceAnswered(path, replace);
    });
}

// Drops the waiting text, so saveExportedReport returns false until a new export is requested. The
// notice is sent even when nothing was waiting.
void CanvasController::cancelReportExport() {
    pendingReport_.reset();
    Q_EMIT reportExportCancelled(QString::fromUtf8(kExportCancelledNotice));
}

}  // namespace varnel
