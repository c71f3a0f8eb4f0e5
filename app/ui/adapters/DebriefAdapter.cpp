/*
 * Gives a run's outcome to the views: test case counts, verdict, feed state, report and bugs.
 * Values built on the debrief summary share one cached copy, which any model change drops and the
 * next read rebuilds. The others are read from the model's state or its cached test report on each
 * call.
 */
#include "adapters/DebriefAdapter.h"

#include "core/canvas/CanvasModel.h"
#include "core/canvas/DebriefSummary.h"

#include <QVariantMap>

namespace varnel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DebriefAdapter::DebriefAdapter(CanvasModel& model, QObject* parent) : QObject(parent), model_(model) {
    auto invalidate = [this] {
        // The cache goes before the notice is posted, so a getter called in answer to it can't
        // return the old summary.
        summary_.reset();
        notice_.post();
    };
    connection_ = model_.changed.connect([invalidate](CanvasField) { invalidate(); });
    derivedConnection_ = model_.derivedChanged.connect(invalidate);
}

DebriefAdapter::~DebriefAdapter() {
    model_.changed.disconnect(connection_);
    model_.derivedChanged.disconnect(derivedConnection_);
}

// The reference lasts only until the next model change resets the cache, so callers copy what they
// need at once.
const DebriefSummary& DebriefAdapter::current() const {
    if (!summary_) summary_ = std::make_unique<DebriefSummary>(model_.debriefSummary());
    return *summary_;
}

// The varnel:: prefix is needed because the method's own name hides the free function.
int DebriefAdapter::passedCount() const { return static_cast<int>(varnel::passedCount(model_.state().liveTestCases())); }
int DebriefAdapter::failedCount() const { return static_cast<int>(varnel::failedCount(model_.state().liveTestCases())); }
int DebriefAdapter::skippedCount() const {
    return static_cast<int>(varnel::skippedCount(model_.state().liveTestCases()));
}

QVariantList DebriefAdapter::testCases() const {
    QVariantList cases;
    for (const auto& c : model_.state().liveTestCases()) {
        cases.append(QVariantMap{{"id", qs(c.id)},
                                 {"description", qs(c.description)},
                                 {"status", qs(std::string(rawValue(c.status)))}});
    }
    return cases;
}

bool DebriefAdapter::isThinking() const {
    const auto& items = model_.state().feedItems();
    // Only the newest feed item counts, and the empty check must come first because back() on an
    // empty list is undefined.
    return !items.empty() && items.back().type() == FeedItemType::thinking;
}

int DebriefAdapter::feedCount() const { return static_cast<int>(model_.state().feedItems().size()); }
int DebriefAdapter::verdict() const { return static_cast<int>(current().verdict); }
QString DebriefAdapter::title() const { return qs(current().title); }
QString DebriefAdapter::reason() const { return qs(current().reason); }
int DebriefAdapter::color() const { return static_cast<int>(current().color); }
int DebriefAdapter::bugCount() const { return static_cast<int>(current().bugCount); }

QString DebriefAdapter::summary() const {
    const auto& report = model_.fields().cachedTestReport;
    return report ? qs(report->summary) : QString();
}

bool DebriefAdapter::hasReportText() const { return current().reportText.has_value(); }
// Missing and empty text look the same here; hasReportText tells them apart.
QString DebriefAdapter::reportText() const { return qs(current().reportText.value_or("")); }

QVariantList DebriefAdapter::reportBugs() const {
    QVariantList bugs;
    const auto& report = model_.fields().cachedTestReport;
    // Both the report and its bug list may be absent, and either case gives an empty list.
    if (!report || !report->bugs) return bugs;
    for (const auto& bug : *report->bugs) {
        QString location;
        if (bug.file) location = qs(*bug.file) + (bug.line ? ":" + QString::number(*bug.line) : QString());
        bugs.append(QVariantMap{{"title", qs(bug.title)},
                                {"severity", qs(bug.severity)},
                                {"description", qs(bug.description)},
                                {"location", location},
                                {"severityColor", static_cast<int>(severityColor(bug.severity))}});
    }
    return bugs;
}

QStringList DebriefAdapter::textBugTitles() const {
    QStringList titles;
    for (const auto& title : current().textBugTitles) titles.append(qs(title));
    return titles;
}

}  // namespace varnel
