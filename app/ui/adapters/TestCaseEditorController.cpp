/*
 * Bridges QML and the core editor model, converting between QString and the model's std::string on
 * every call. Getters read straight from the model and setters and actions go straight to it, so
 * no second copy of the fields lives here. When the model reports a change, the controller emits
 * its own signal, and QML then reads the getters again.
 */
#include "adapters/TestCaseEditorController.h"

namespace varnel {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

TestCaseEditorController::TestCaseEditorController(std::string title, SavedTestCase testCase,
                                                   TestCaseEditorModel::OnSave onSave, QObject* parent)
    : QObject(parent), model_(std::move(title), std::move(testCase), std::move(onSave)) {
    // The lambda captures this, so the connection must not outlive the controller; the returned
    // token is kept for the destructor to disconnect with.
    connection_ = model_.changed.connect([this] { Q_EMIT changed(); });
}

// Runs before the members are destroyed, so model_ is still alive to disconnect from.
TestCaseEditorController::~TestCaseEditorController() { model_.changed.disconnect(connection_); }

QString TestCaseEditorController::title() const { return text(model_.title()); }
QString TestCaseEditorController::name() const { return text(model_.testCase().name); }
void TestCaseEditorController::setName(const QString& name) { model_.setName(name.toStdString()); }
QString TestCaseEditorController::prompt() const { return text(model_.testCase().prompt); }
void TestCaseEditorController::setPrompt(const QString& prompt) { model_.setPrompt(prompt.toStdString()); }
QString TestCaseEditorController::figmaText() const { return text(model_.figmaText()); }
void TestCaseEditorController::setFigmaText(const QString& value) { model_.setFigmaText(value.toStdString()); }
QString TestCaseEditorController::playbookText() const { return text(model_.playbookText()); }
void TestCaseEditorController::setPlaybookText(const QString& value) { model_.setPlaybookText(value.toStdString()); }
QString TestCaseEditorController::tagInput() const { return text(model_.tagInput()); }
void TestCaseEditorController::setTagInput(const QString& value) { model_.setTagInput(value.toStdString()); }

// Builds a new list on each read, in the model's tag order; with no tags it is empty.
QStringList TestCaseEditorController::tags() const {
    QStringList result;
    for (const auto& tag : model_.testCase().tags) result.append(text(tag));
    return result;
}

bool TestCaseEditorController::hasRecordedFlow() const { return model_.recordedFlowText().has_value(); }
// With no recorded flow this gives an empty string, so hasRecordedFlow is what tells a missing
// flow from an empty one.
QString TestCaseEditorController::recordedFlowText() const { return text(model_.recordedFlowText().value_or("")); }
bool TestCaseEditorController::canSave() const { return model_.canSave(); }
bool TestCaseEditorController::closed() const { return model_.isClosed(); }

void TestCaseEditorController::addTag() { model_.addTag(); }
void TestCaseEditorController::removeTag(const QString& tag) { model_.removeTag(tag.toStdString()); }
void TestCaseEditorController::save() { model_.save(); }
void TestCaseEditorController::cancel() { model_.cancel(); }

}  // namespace varnel
