/*
 * Relays the core session to QML. Getters read AppState afresh at each call and setters write
 * straight into it, so no value is kept here and no setter emits anything itself. What QML hears
 * comes from the two subscriptions made in the constructor, which turn the core's change signals
 * into Qt notify signals.
 */
#include "adapters/AppStateAdapter.h"

#include "core/state/AppState.h"
#include "core/state/FollowUpQuestion.h"

namespace varnel {

AppStateAdapter::AppStateAdapter(AppState& state, QObject* parent) : QObject(parent), state_(state) {
    fieldConnection_ = state_.changed.connect([this](StateField field) {
        switch (field) {
            case StateField::testPlan: Q_EMIT testPlanChanged(); break;
            case StateField::figmaUrl: Q_EMIT figmaUrlChanged(); break;
            // canFollowUp is announced by followUpChanged, so a run's start or end has to raise
            // both signals.
            case StateField::isRunning:
                Q_EMIT isRunningChanged();
                Q_EMIT followUpChanged();
                break;
            case StateField::followUpText: Q_EMIT followUpTextChanged(); break;
            case StateField::isFollowUpRunning:
            case StateField::sessionId: Q_EMIT followUpChanged(); break;
            case StateField::elapsedSeconds: Q_EMIT elapsedSecondsChanged(); break;
            // Other fields have no property here and pass silently.
            default: break;
        }
    });
    // Feed changes go through feedNotice_, whose callback raises followUpChanged beside
    // feedCountChanged.
    feedConnection_ = state_.feedChanged.connect([this](FeedChange) { feedNotice_.post(); });
}

AppStateAdapter::~AppStateAdapter() {
    // Both lambdas hold this, so they must be gone before the adapter is; the state has to outlive
    // it.
    state_.changed.disconnect(fieldConnection_);
    state_.feedChanged.disconnect(feedConnection_);
}

QString AppStateAdapter::testPlan() const { return QString::fromStdString(state_.testPlan()); }
void AppStateAdapter::setTestPlan(const QString& plan) { state_.setTestPlan(plan.toStdString()); }
QString AppStateAdapter::figmaUrl() const { return QString::fromStdString(state_.figmaUrl()); }
bool AppStateAdapter::isRunning() const { return state_.isRunning(); }
int AppStateAdapter::feedCount() const { return static_cast<int>(state_.feedItems().size()); }
int AppStateAdapter::elapsedSeconds() const { return static_cast<int>(state_.elapsedSeconds()); }
QString AppStateAdapter::followUpText() const { return QString::fromStdString(state_.followUpText()); }
void AppStateAdapter::setFollowUpText(const QString& text) { state_.setFollowUpText(text.toStdString()); }
// The namespace is spelled out because the member of the same name would otherwise hide the free
// function.
bool AppStateAdapter::hasFollowUpQuestion() const { return varnel::hasFollowUpQuestion(state_.followUpText()); }
bool AppStateAdapter::isFollowUpRunning() const { return state_.isFollowUpRunning(); }
bool AppStateAdapter::canFollowUp() const { return state_.canFollowUp(); }

}  // namespace varnel
