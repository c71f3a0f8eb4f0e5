#pragma once

// The flow recorder (core FlowRecorder) for QML: its state, the name, the captured steps as
// rows, the clock and why Start is off. The recorder lives with the application; the drawer's
// view asks for the selected device's source when it opens and closes the recorder with it.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace varnel {

class FlowRecorder;

class RecorderController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    // 0 idle, 1 recording, 2 stopped with steps.
    Q_PROPERTY(int state READ state NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(QString recordingName READ recordingName WRITE setRecordingName NOTIFY changed)
    Q_PROPERTY(QString elapsedString READ elapsedString NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    Q_PROPERTY(QString startBlockedReason READ startBlockedReason NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY changed)
    // {number, action, icon, color (a DsColor), detail, hasLabel, screen} per step.
    Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
public:
    explicit RecorderController(FlowRecorder& recorder, QObject* parent = nullptr);
    ~RecorderController() override;

    int state() const;
    bool isRecording() const;
    QString recordingName() const;
    void setRecordingName(const QString& name);
    QString elapsedString() const;
    bool canStart() const;
    QString startBlockedReason() const;
    QString notice() const;
    int stepCount() const;
    QVariantList steps() const;

    Q_INVOKABLE void refreshSource();
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void discard();
    Q_INVOKABLE void save();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();

private:
    FlowRecorder& recorder_;
    std::uint64_t connection_ = 0;
};

}  // namespace varnel
