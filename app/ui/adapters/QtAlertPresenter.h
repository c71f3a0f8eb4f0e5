#pragma once

// Alerts shown by the window's alert sheet, one at a time in the order asked; QML binds the
// current one and answers with `respond(button)`; an alert with a text field shows it
// (`hasField`, `fieldText`) and answers with `respondWithText(button, text)`. Return chooses
// the first button, Escape `cancelButton` (-1: none).

#include "core/shell/ShellPorts.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>

namespace varnel {

class QtAlertPresenter final : public QObject, public AlertPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(bool visible READ visible NOTIFY alertChanged)
    Q_PROPERTY(bool critical READ critical NOTIFY alertChanged)
    Q_PROPERTY(QString title READ title NOTIFY alertChanged)
    Q_PROPERTY(QString text READ text NOTIFY alertChanged)
    Q_PROPERTY(QStringList buttons READ buttons NOTIFY alertChanged)
    Q_PROPERTY(bool hasField READ hasField NOTIFY alertChanged)
    Q_PROPERTY(QString fieldText READ fieldText NOTIFY alertChanged)
    Q_PROPERTY(int cancelButton READ cancelButton NOTIFY alertChanged)
public:
    // Made by the window; without a default constructor QML never tries to make one.
    explicit QtAlertPresenter(QObject* parent) : QObject(parent) {}

    void present(Alert alert, std::function<void(std::size_t)> onAnswer) override;
    void presentWithField(Alert alert, std::function<void(std::size_t, std::string)> onAnswer) override;

    bool visible() const { return !queue_.empty(); }
    bool critical() const { return visible() && queue_.front().alert.style == Alert::Style::critical; }
    QString title() const { return visible() ? QString::fromStdString(queue_.front().alert.title) : QString(); }
    QString text() const { return visible() ? QString::fromStdString(queue_.front().alert.text) : QString(); }
    QStringList buttons() const;
    bool hasField() const { return visible() && queue_.front().alert.field.has_value(); }
    QString fieldText() const { return hasField() ? QString::fromStdString(*queue_.front().alert.field) : QString(); }
    int cancelButton() const;

    Q_INVOKABLE void respond(int button);
    Q_INVOKABLE void respondWithText(int button, const QString& text);

Q_SIGNALS:
    void alertChanged();

private:
    struct Pending {
        Alert alert;
        std::function<void(std::size_t, std::string)> onAnswer;
    };
    std::deque<Pending> queue_;
};

}  // namespace varnel
