#pragma once

// The session (core AppState) for QML: the plan, the run state and the size of the feed.
// Changes arrive on the GUI thread, where the core lives.

#include "CoalescedNotice.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace varnel {

class AppState;

class AppStateAdapter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString testPlan READ testPlan WRITE setTestPlan NOTIFY testPlanChanged)
    Q_PROPERTY(QString figmaUrl READ figmaUrl NOTIFY figmaUrlChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(int feedCount READ feedCount NOTIFY feedCountChanged)
    Q_PROPERTY(int elapsedSeconds READ elapsedSeconds NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(QString followUpText READ followUpText WRITE setFollowUpText NOTIFY followUpTextChanged)
    // The text asks something (not blank), as the send judges it.
    Q_PROPERTY(bool hasFollowUpQuestion READ hasFollowUpQuestion NOTIFY followUpTextChanged)
    Q_PROPERTY(bool isFollowUpRunning READ isFollowUpRunning NOTIFY followUpChanged)
    Q_PROPERTY(bool canFollowUp READ canFollowUp NOTIFY followUpChanged)
public:
    explicit AppStateAdapter(AppState& state, QObject* parent = nullptr);
    ~AppStateAdapter() override;

    QString testPlan() const;
    void setTestPlan(const QString& plan);
    QString figmaUrl() const;
    bool isRunning() const;
    int feedCount() const;
    int elapsedSeconds() const;
    QString followUpText() const;
    void setFollowUpText(const QString& text);
    bool hasFollowUpQuestion() const;
    bool isFollowUpRunning() const;
    bool canFollowUp() const;

Q_SIGNALS:
    void testPlanChanged();
    void figmaUrlChanged();
    void isRunningChanged();
    void feedCountChanged();
    void elapsedSecondsChanged();
    void followUpTextChanged();
    // The follow-up flag, the session or anything canFollowUp reads.
    void followUpChanged();

private:
    AppState& state_;
    std::uint64_t fieldConnection_ = 0;
    std::uint64_t feedConnection_ = 0;
    CoalescedNotice feedNotice_{[this] {
        Q_EMIT feedCountChanged();
        Q_EMIT followUpChanged();
    }};
};

}  // namespace varnel
