/*
 * Connects the application shell to QML by forwarding menu commands, plan confirmations and
 * start-up steps, and by relaying the shell's change notices as Qt signals. Confirmation details
 * are read from the shell's handover each time and fall back to empty values when none is waiting.
 * Named actions travel as text: a view connects to one by name, and triggering it comes back to
 * the view as a signal with that name.
 */
#include "adapters/ShellAdapter.h"

#include "core/shell/HandoverChecks.h"
#include "core/shell/Shell.h"

namespace varnel {

ShellAdapter::ShellAdapter(Shell& shell, QObject* parent) : QObject(parent), shell_(shell) {
    commandsConnection_ = shell_.commands().changed.connect([this] { Q_EMIT commandsChanged(); });
    handoverConnection_ = shell_.handover().changed.connect([this] { Q_EMIT confirmationChanged(); });
}

ShellAdapter::~ShellAdapter() {
    // The lambdas capture `this` while the shell lives elsewhere, so they have to be gone before
    // the adapter is.
    shell_.commands().changed.disconnect(commandsConnection_);
    shell_.handover().changed.disconnect(handoverConnection_);
}

bool ShellAdapter::canNewTest() const { return shell_.commands().canNewTest(); }
bool ShellAdapter::canRunTest() const { return shell_.commands().canRunTest(); }
bool ShellAdapter::canStopTest() const { return shell_.commands().canStopTest(); }
bool ShellAdapter::hasConfirmation() const { return shell_.handover().confirmation().has_value(); }
bool ShellAdapter::hasStarted() const { return shell_.hasStarted(); }
void ShellAdapter::newTest() { shell_.commands().newTest(); }
void ShellAdapter::runTest() { shell_.commands().runTest(); }
void ShellAdapter::stopTest() { shell_.commands().stopTest(); }
void ShellAdapter::acceptConfirmation() { shell_.handover().accept(); }
void ShellAdapter::declineConfirmation() { shell_.handover().decline(); }
// Marks the check as asked for by the user, which lets the updater tell it from other checks.
void ShellAdapter::checkForUpdates() { shell_.updates().checkForUpdates(UpdateCheck::Asked::byUser); }
void ShellAdapter::quit() { shell_.quit(); }

namespace {

// Applies `read` to the waiting confirmation, or returns a default value of the same type when
// there is none: an empty QString for the text getters, false for `confirmationRuns`. The
// dereferences inside decltype are never evaluated, so they are harmless on an empty optional.
template <typename Read>
auto fromConfirmation(Shell& shell, Read read) -> decltype(read(*shell.handover().confirmation())) {
    const auto& confirmation = shell.handover().confirmation();
    return confirmation ? read(*confirmation) : decltype(read(*confirmation)){};
}

}  // namespace

QString ShellAdapter::confirmationPlan() const {
    return fromConfirmation(shell_, [](const auto& c) { return QString::fromStdString(c.plan); });
}
QString ShellAdapter::confirmationSource() const {
    return fromConfirmation(shell_, [](const auto& c) { return QString::fromStdString(c.source); });
}
QString ShellAdapter::confirmationMode() const {
    return fromConfirmation(shell_, [](const auto& c) { return QString::fromStdString(c.mode); });
}
QString ShellAdapter::confirmationFigma() const {
    return fromConfirmation(shell_, [](const auto& c) { return QString::fromStdString(c.figmaUrl); });
}
QString ShellAdapter::confirmationSize() const {
    // The size is worked out from the plan's text on each read and is not a stored field.
    return fromConfirmation(shell_, [](const auto& c) { return QString::fromStdString(planSizeText(c.plan)); });
}
bool ShellAdapter::confirmationRuns() const {
    return fromConfirmation(shell_, [](const auto& c) { return c.runs; });
}
bool ShellAdapter::confirmationAnswerable() const { return shell_.handover().isAnswerable(); }
void ShellAdapter::confirmationShown() { shell_.handover().confirmationShown(); }

QStringList ShellAdapter::enabledActions() const {
    QStringList names;
    for (auto action : kNamedActions) {
        // Only actions that a view has connected are listed, so a menu item bound to this list is
        // enabled just while something can answer it.
        if (!shell_.commands().isConnected(action)) continue;
        auto name = actionName(action);
        // The length is passed explicitly, so the name need not end in a null character.
        names.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    return names;
}

void ShellAdapter::triggerAction(const QString& name) {
    // A name that matches no action is ignored; the same holds for connecting and disconnecting.
    if (auto action = namedActionFrom(name.toStdString())) shell_.commands().trigger(*action);
}

void ShellAdapter::connectAction(const QString& name) {
    if (auto action = namedActionFrom(name.toStdString()))
        shell_.commands().connectAction(*action, [this, name] { Q_EMIT actionTriggered(name); });
}

void ShellAdapter::disconnectAction(const QString& name) {
    if (auto action = namedActionFrom(name.toStdString())) shell_.commands().disconnectAction(*action);
}

void ShellAdapter::canvasShown() { tellIfStarted(&Shell::canvasShown); }

void ShellAdapter::firstFrameShown() { tellIfStarted(&Shell::firstFrameShown); }

// Compares the state around the step, so the signal goes out only on the change from not started
// to started. If `canvasShown` starts the shell, a later `firstFrameShown` finds `before` already
// true and tells nothing. Either step may be the one that starts it, so the order of the two calls
// does not matter here.
void ShellAdapter::tellIfStarted(void (Shell::*step)()) {
    bool before = shell_.hasStarted();
    (shell_.*step)();
    if (!before && shell_.hasStarted()) Q_EMIT startedChanged();
}

}  // namespace varnel
