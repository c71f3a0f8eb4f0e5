/*
 * Passes QML's calls to one form and turns its std::string values into QString. The setters and
 * actions announce nothing themselves: the form's own change signal is relayed as changed(),
 * whoever caused it. The form is held by reference and must outlive this object, since the
 * destructor still uses it.
 */
#include "adapters/FeedbackController.h"

#include "core/drawers/FeedbackForm.h"

#include <QVariantMap>

namespace varnel {

namespace {

// Any colour other than red and amber comes out as neonBlue, so a feedback type given a new colour
// needs its own case here.
QString colorName(DsColor color) {
    switch (color) {
    case DsColor::neonRed: return QStringLiteral("neonRed");
    case DsColor::neonAmber: return QStringLiteral("neonAmber");
    default: return QStringLiteral("neonBlue");
    }
}

}  // namespace

FeedbackController::FeedbackController(FeedbackForm& form, QObject* parent) : QObject(parent), form_(form) {
    // The callback captures this, so the destructor has to disconnect it; otherwise the form would
    // call into a destroyed object.
    connection_ = form_.changed.connect([this] { Q_EMIT changed(); });
}

FeedbackController::~FeedbackController() { form_.changed.disconnect(connection_); }

QVariantList FeedbackController::types() const {
    QVariantList list;
    // The list keeps the order of kFeedbackTypes and is built anew on each call.
    for (const auto& type : kFeedbackTypes)
        list.append(QVariantMap{{"id", type.id}, {"title", type.title}, {"icon", type.icon}, {"color", colorName(type.color)}});
    return list;
}

QString FeedbackController::feedbackType() const { return QString::fromStdString(form_.feedbackType()); }
void FeedbackController::setFeedbackType(const QString& id) { form_.setFeedbackType(id.toStdString()); }
QString FeedbackController::message() const { return QString::fromStdString(form_.message()); }
void FeedbackController::setMessage(const QString& text) { form_.setMessage(text.toStdString()); }
bool FeedbackController::isSending() const { return form_.isSending(); }
bool FeedbackController::sent() const { return form_.sent(); }
bool FeedbackController::sendFailed() const { return form_.sendFailed(); }
bool FeedbackController::canSubmit() const { return form_.canSubmit(); }
QString FeedbackController::unavailableReason() const { return QString::fromStdString(form_.unavailableReason()); }
void FeedbackController::begin() { form_.begin(); }
void FeedbackController::close() { form_.close(); }
void FeedbackController::submit() { form_.submit(); }

}  // namespace varnel
