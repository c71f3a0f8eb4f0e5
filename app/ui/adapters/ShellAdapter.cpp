#include "adapters/ShellAdapter.h"

#include "core/shell/Shell.h"

namespace varnel {

ShellAdapter::ShellAdapter(Shell& shell, QObject* parent) : QObject(parent), shell_(shell) {
    commandsConnection_ = shell_.commands().changed.connect([this] { Q_EMIT commandsChanged(); });
    handoverConnection_ = shell_.handover().changed.connect([this] { Q_EMIT confirmationChanged(); });
}

ShellAdapter::~ShellAdapter() {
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
void ShellAdapter::checkForUpdates() { shell_.updates().checkForUpdates(UpdateCheck::Asked::byUser); }

QString ShellAdapter::confirmationPlan() const {
    const auto& confirmation = shell_.handover().confirmation();
    return confirmation ? QString::fromStdString(confirmation->plan) : QString();
}

QString ShellAdapter::confirmationSource() const {
    const auto& confirmation = shell_.handover().confirmation();
    return confirmation ? QString::fromStdString(confirmation->source) : QString();
}

QString ShellAdapter::confirmationMode() const {
    const auto& confirmation = shell_.handover().confirmation();
    return confirmation ? QString::fromStdString(confirmation->mode) : QString();
}

bool ShellAdapter::isActionEnabled(const QString& name) const {
    auto action = namedActionFrom(name.toStdString());
    return action && shell_.commands().isConnected(*action);
}

void ShellAdapter::triggerAction(const QString& name) {
    if (auto action = namedActionFrom(name.toStdString())) shell_.commands().trigger(*action);
}

void ShellAdapter::connectAction(const QString& name) {
    if (auto action = namedActionFrom(name.toStdString()))
        shell_.commands().connectAction(*action, [this, name] { Q_EMIT actionTriggered(name); });
}

void ShellAdapter::disconnectAction(const QString& name) {
    if (auto action = namedActionFrom(name.toStdString())) shell_.commands().disconnectAction(*action);
}

void ShellAdapter::canvasShown() {
    bool first = !shell_.hasStarted();
    shell_.canvasShown();
    if (first) Q_EMIT startedChanged();
}

}  // namespace varnel
