/*
 * Declares the QML face of the checklist and the fix flow, which are both borrowed, together with
 * two list models built on that same flow. State is read straight from the sources on demand and
 * no copy is cached here, so a property is current whenever it is read. Invokable actions go to
 * the sources, and their effect comes back through the change signal.
 */
#pragma once

// The system-status checklist and its fix flow for QML: the rows as lists of maps, the
// buttons' rules, the console's header, and the commands and console lines as list models.
// Everything is told through `changed`; the models tell their own rows.

#include "adapters/ConsoleModel.h"
#include "adapters/ProposedCommandModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace varnel {

// A forward declaration is enough because the checklist's getters are defined in the source file.
// FixFlow has to be complete here, since the inline getters below call it.
class SetupChecklistModel;

// One signal serves all the changing properties. That keeps related values such as the console's
// title, icon and buttons in step, at the price of reading them all again, so it should not be
// raised for each console line.
class SetupController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY changed)
    Q_PROPERTY(QVariantList setupRows READ setupRows NOTIFY changed)
    Q_PROPERTY(QVariantList integrationRows READ integrationRows NOTIFY changed)
    Q_PROPERTY(bool showsFixButton READ showsFixButton NOTIFY changed)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
    Q_PROPERTY(bool canRefresh READ canRefresh NOTIFY changed)
    Q_PROPERTY(bool isFixing READ isFixing NOTIFY changed)
    Q_PROPERTY(int fixPhase READ fixPhase NOTIFY changed)
    Q_PROPERTY(bool showsApprovalPanel READ showsApprovalPanel NOTIFY changed)
    Q_PROPERTY(bool showsConsole READ showsConsole NOTIFY changed)
    Q_PROPERTY(bool canRunApproved READ canRunApproved NOTIFY changed)
    Q_PROPERTY(QString consoleTitle READ consoleTitle NOTIFY changed)
    Q_PROPERTY(QString consoleIcon READ consoleIcon NOTIFY changed)
    Q_PROPERTY(int consoleColor READ consoleColor NOTIFY changed)
    Q_PROPERTY(bool offersStop READ offersStop NOTIFY changed)
    Q_PROPERTY(bool offersClose READ offersClose NOTIFY changed)
    Q_PROPERTY(QObject* commands READ commands CONSTANT)
    Q_PROPERTY(QObject* console READ console CONSTANT)
public:
    SetupController(SetupChecklistModel& checklist, FixFlow& flow, QObject* parent = nullptr);
    ~SetupController() override;

    bool hasStatus() const;
    QVariantList setupRows() const;
    QVariantList integrationRows() const;
    bool showsFixButton() const;
    bool isRefreshing() const;
    bool canRefresh() const;
    bool isFixing() const { return flow_.isFixing(); }
    // QML sees the phase as a bare number, so reordering the enumerators changes what its
    // comparisons mean.
    int fixPhase() const { return static_cast<int>(flow_.phase()); }
    bool showsApprovalPanel() const { return flow_.showsApprovalPanel(); }
    bool showsConsole() const { return flow_.showsConsoleView(); }
    bool canRunApproved() const { return flow_.canRunApproved(); }
    // This and the four getters after it each ask the flow for its header anew, so they agree as
    // long as the flow does not change between the reads.
    QString consoleTitle() const { return QString::fromStdString(flow_.consoleHeader().text); }
    QString consoleIcon() const { return QString::fromStdString(flow_.consoleHeader().icon); }
    int consoleColor() const { return static_cast<int>(flow_.consoleHeader().color); }
    bool offersStop() const { return flow_.consoleHeader().offersStop; }
    bool offersClose() const { return flow_.consoleHeader().offersClose; }
    // The controller keeps ownership. Exposing the model as a property, not as an invokable, keeps
    // QML from claiming it.
    QObject* commands() { return &commands_; }
    QObject* console() { return &console_; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void boot();
    Q_INVOKABLE void installCommandLineTools();
    Q_INVOKABLE void toggleInstructions(const QString& title);
    Q_INVOKABLE void fixAll();
    Q_INVOKABLE void fixRow(const QString& title);
    Q_INVOKABLE void runApproved();
    Q_INVOKABLE void cancelReview();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void closeConsole();

Q_SIGNALS:
    void changed();

private:
    SetupChecklistModel& checklist_;
    // The checklist and the flow must outlive this object: the destructor still uses both to
    // disconnect.
    FixFlow& flow_;
    // Declared after `flow_`, though both models are built from the constructor's own argument.
    ProposedCommandModel commands_;
    ConsoleModel console_;
    Signal<>::Connection checklistConnection_;
    Signal<FixFlowChange>::Connection flowConnection_;
};

}  // namespace varnel
