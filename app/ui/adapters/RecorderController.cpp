/*
 * Passes QML's reads and calls straight to the core recorder and keeps no recording state of its
 * own. The recorder's changed signal is passed on as the one notify signal of the properties, so
 * any change makes bound views read them again, the steps included.
 */
#include "adapters/RecorderController.h"

#include "core/drawers/FlowRecorder.h"

#include <QVariantMap>

namespace varnel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

RecorderController::RecorderController(FlowRecorder& recorder, QObject* parent) : QObject(parent), recorder_(recorder) {
    connection_ = recorder_.changed.connect([this] { Q_EMIT changed(); });
}

// The handler emits on `this`, so it must be disconnected before the object goes.
RecorderController::~RecorderController() { recorder_.changed.disconnect(connection_); }

// QML gets the enum's bare number, so reordering the core enum changes what the views see.
int RecorderController::state() const { return static_cast<int>(recorder_.state()); }
bool RecorderController::isRecording() const { return recorder_.isRecording(); }
QString RecorderController::recordingName() const { return qs(recorder_.recordingName()); }
void RecorderController::setRecordingName(const QString& name) { recorder_.setRecordingName(name.toStdString()); }
QString RecorderController::elapsedString() const { return qs(recorder_.elapsedString()); }
bool RecorderController::canStart() const { return recorder_.canStart(); }
QString RecorderController::startBlockedReason() const { return qs(recorder_.startBlockedReason()); }
QString RecorderController::notice() const { return qs(recorder_.notice()); }
// Counts the same list that steps() walks, so it matches the number of rows.
int RecorderController::stepCount() const { return static_cast<int>(recorder_.liveSteps().size()); }

// Builds the rows anew on each read. The number is raised before use, so the first step shows 1.
// Icon and color are derived from the action, so they are not stored with the step.
QVariantList RecorderController::steps() const {
    QVariantList rows;
    int number = 0;
    for (const auto& step : recorder_.liveSteps()) {
        rows.append(QVariantMap{{"number", ++number},
                                {"action", qs(step.action)},
                                {"icon", qs(iconForAction(step.action))},
                                {"color", static_cast<int>(colorForAction(step.action))},
                                {"detail", qs(stepDetail(step))},
                                {"hasLabel", step.label.has_value()},
                                {"screen", qs(step.screen)}});
    }
    return rows;
}

void RecorderController::refreshSource() { recorder_.refreshSource(); }
void RecorderController::start() { recorder_.startRecording(); }
void RecorderController::stop() { recorder_.stopRecording(); }
void RecorderController::discard() { recorder_.discard(); }
void RecorderController::save() { recorder_.saveRecording(); }
void RecorderController::close() { recorder_.close(); }

}  // namespace varnel
