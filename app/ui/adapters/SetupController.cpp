/*
 * Presents the setup checklist and the fix flow to QML and sends the user's actions back to them.
 * Changes in either source come out as one `changed` signal, after which QML reads the properties
 * again and the row lists are built afresh from the checklist. Flow changes are filtered first,
 * because console output and row edits reach the view through their own list models.
 */
#include "adapters/SetupController.h"

#include "core/drawers/SetupChecklistModel.h"

#include <QVariantMap>

namespace varnel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The colour goes out as its enum number, so QML must map the same numbers. The result is the base
// map to which both kinds of row add their own fields.
QVariantMap dot(const DsColorAt& colour) {
    return {{"dotColor", static_cast<int>(colour.color)}, {"dotOpacity", colour.opacity}};
}

}  // namespace

SetupController::SetupController(SetupChecklistModel& checklist, FixFlow& flow, QObject* parent)
    : QObject(parent), checklist_(checklist), flow_(flow), commands_(flow), console_(flow) {
    checklistConnection_ = checklist_.changed.connect([this] { Q_EMIT changed(); });
    // Each `changed` makes QML read every bound property again, including both row lists, so
    // ordinary output must not raise it. Lines appended at index 0 pass the filter, while lines
    // appended at index 12 do not.
    flowConnection_ = flow_.changed.connect([this](const FixFlowChange& change) {
        // Commands' switches move "Run Approved"; lines and row edits are their models' own.
        if (change.kind == FixFlowChange::Kind::state || change.kind == FixFlowChange::Kind::commandsReset ||
            change.kind == FixFlowChange::Kind::linesCleared ||
            (change.kind == FixFlowChange::Kind::linesAppended && change.index == 0))
            Q_EMIT changed();
    });
}

SetupController::~SetupController() {
    // Both lambdas capture `this`, and the checklist and flow are owned elsewhere. Without these
    // calls a later change would run a lambda on a destroyed controller.
    checklist_.changed.disconnect(checklistConnection_);
    flow_.changed.disconnect(flowConnection_);
}

bool SetupController::hasStatus() const { return checklist_.hasStatus(); }

// Every read builds a new list, so a delegate cannot rely on keeping state of its own. Whether a
// row is expanded is therefore asked of the checklist and survives the rebuild.
QVariantList SetupController::setupRows() const {
    QVariantList rows;
    for (const auto& row : checklist_.setupRows()) {
        QStringList instructions;
        for (const auto& line : row.step.instructions) instructions.append(qs(line));
        QVariantMap map = dot(row.dot);
        // Inserting a map merges it, so the two dot entries stay beside the new ones; a repeated
        // key would be overwritten.
        map.insert({{"title", qs(row.title)},
                    {"icon", qs(row.icon)},
                    {"message", qs(row.step.message)},
                    {"instructions", instructions},
                    {"showsBoot", row.showsBoot},
                    {"showsInstallCLT", row.showsInstallCLT},
                    {"showsFix", row.showsFix},
                    {"showsInstructionsToggle", row.showsInstructionsToggle},
                    {"isExpanded", row.isExpanded}});
        rows.append(map);
    }
    return rows;
}

QVariantList SetupController::integrationRows() const {
    QVariantList rows;
    for (const auto& row : checklist_.integrationRows()) {
        QVariantMap map = dot(row.dot);
        map.insert({{"title", qs(row.title)},
                    {"description", qs(row.description)},
                    {"icon", qs(row.icon)},
                    {"message", qs(row.message)}});
        rows.append(map);
    }
    return rows;
}

bool SetupController::showsFixButton() const { return checklist_.showsFixButton(); }
bool SetupController::isRefreshing() const { return checklist_.isRefreshing(); }
bool SetupController::canRefresh() const { return checklist_.canRefresh(); }

void SetupController::refresh() {
    // Checked again here, so a call from QML while refreshing is not allowed does nothing,
    // whatever state the button shows.
    if (checklist_.canRefresh()) checklist_.refresh();
}
void SetupController::boot() { checklist_.boot(); }
void SetupController::installCommandLineTools() { checklist_.installCommandLineTools(); }
void SetupController::toggleInstructions(const QString& title) { checklist_.toggleInstructions(title.toStdString()); }
void SetupController::fixAll() { checklist_.fixAll(); }
// The row maps carry no id, so the title is the key, here and in `toggleInstructions`. It must go
// back exactly as `setupRows` gave it.
void SetupController::fixRow(const QString& title) { checklist_.fixRow(title.toStdString()); }
void SetupController::runApproved() { flow_.executeApproved(); }
void SetupController::cancelReview() { flow_.cancelReview(); }
void SetupController::stop() { flow_.stop(); }
void SetupController::closeConsole() { flow_.closeConsole(); }

}  // namespace varnel
