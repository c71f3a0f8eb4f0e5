#pragma once

// What the live and debrief phases read of a run (core DebriefSummary over the canvas's
// session): counts, the verdict, the report text, the bugs, the test cases and whether the
// agent is thinking. Everything is told through `changed`; the summary is derived again only
// when a view reads it after a change, so a long run's appends stay cheap.

#include "CoalescedNotice.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

namespace varnel {

class CanvasModel;
struct DebriefSummary;

class DebriefAdapter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(int passedCount READ passedCount NOTIFY changed)
    Q_PROPERTY(int failedCount READ failedCount NOTIFY changed)
    Q_PROPERTY(int skippedCount READ skippedCount NOTIFY changed)
    Q_PROPERTY(QVariantList testCases READ testCases NOTIFY changed)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY changed)
    Q_PROPERTY(int feedCount READ feedCount NOTIFY changed)
    Q_PROPERTY(int verdict READ verdict NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString reason READ reason NOTIFY changed)
    Q_PROPERTY(int color READ color NOTIFY changed)
    Q_PROPERTY(int bugCount READ bugCount NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(bool hasReportText READ hasReportText NOTIFY changed)
    Q_PROPERTY(QString reportText READ reportText NOTIFY changed)
    Q_PROPERTY(QVariantList reportBugs READ reportBugs NOTIFY changed)
    Q_PROPERTY(QStringList textBugTitles READ textBugTitles NOTIFY changed)
public:
    enum Verdict { Passed, Failed, Incomplete };
    Q_ENUM(Verdict)

    explicit DebriefAdapter(CanvasModel& model, QObject* parent = nullptr);
    ~DebriefAdapter() override;

    int passedCount() const;
    int failedCount() const;
    int skippedCount() const;
    // {id, description, status} per recognised case, in order.
    QVariantList testCases() const;
    // The newest feed item is a thinking item.
    bool isThinking() const;
    int feedCount() const;
    int verdict() const;
    QString title() const;
    QString reason() const;
    int color() const;  // a DsColor
    int bugCount() const;
    QString summary() const;
    bool hasReportText() const;
    QString reportText() const;
    // The decoded report's bugs: {title, severity, description, location, severityColor}.
    QVariantList reportBugs() const;
    QStringList textBugTitles() const;

Q_SIGNALS:
    void changed();

private:
    const DebriefSummary& current() const;

    CanvasModel& model_;
    mutable std::unique_ptr<DebriefSummary> summary_;
    std::uint64_t connection_ = 0;
    std::uint64_t derivedConnection_ = 0;
    // Told once for all the items of a burst: each reading after a change derives it again.
    CoalescedNotice notice_{[this] { Q_EMIT changed(); }};
};

}  // namespace varnel
