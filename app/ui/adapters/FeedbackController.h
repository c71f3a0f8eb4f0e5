/*
 * Gives QML a bindable face on a form it does not own. The properties with a notifier share a
 * single one, so one change makes QML read its bindings to them again, and writes go through the
 * setters to the form.
 */
#pragma once

// The feedback sheet's form (core FeedbackForm) for QML; one form serves every sheet that
// shows it, each presentation beginning afresh.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace varnel {

class FeedbackForm;

class FeedbackController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QVariantList types READ types CONSTANT)
    Q_PROPERTY(QString feedbackType READ feedbackType WRITE setFeedbackType NOTIFY changed)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(bool isSending READ isSending NOTIFY changed)
    Q_PROPERTY(bool sent READ sent NOTIFY changed)
    Q_PROPERTY(bool sendFailed READ sendFailed NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(QString unavailableReason READ unavailableReason CONSTANT)
public:
    explicit FeedbackController(FeedbackForm& form, QObject* parent = nullptr);
    ~FeedbackController() override;

    // One map per type with the keys id, title, icon and color, the last being a colour name, not
    // a number.
    QVariantList types() const;
    QString feedbackType() const;
    void setFeedbackType(const QString& id);
    QString message() const;
    void setMessage(const QString& text);
    bool isSending() const;
    bool sent() const;
    bool sendFailed() const;
    bool canSubmit() const;
    QString unavailableReason() const;

    Q_INVOKABLE void begin();
    Q_INVOKABLE void close();
    Q_INVOKABLE void submit();

Q_SIGNALS:
    // Follows the form's signal; the setters do not emit it themselves.
    void changed();

private:
    FeedbackForm& form_;
    // What connect() returned, kept so that the destructor can disconnect.
    std::uint64_t connection_ = 0;
};

}  // namespace varnel
