/*
 * Declares a QObject that owns its editor model by value and exposes it to QML as properties and
 * invokable actions. The properties that can change share a single notify signal, so one model
 * change makes QML read them all again. C++ code can look at the model directly, but only as
 * const; edits go through the setters and actions.
 */
#pragma once

// One open test-case editor (core TestCaseEditorModel) for QML: the working copy's fields,
// the tag field and chips, Save's state, Save and Cancel. Made by whoever opens the sheet,
// with the onSave that stores the case; `closed` tells the sheet to go.

#include "core/drawers/TestCaseEditorModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace varnel {

class TestCaseEditorController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY changed)
    Q_PROPERTY(QString figmaText READ figmaText WRITE setFigmaText NOTIFY changed)
    Q_PROPERTY(QString playbookText READ playbookText WRITE setPlaybookText NOTIFY changed)
    Q_PROPERTY(QString tagInput READ tagInput WRITE setTagInput NOTIFY changed)
    Q_PROPERTY(QStringList tags READ tags NOTIFY changed)
    Q_PROPERTY(bool hasRecordedFlow READ hasRecordedFlow NOTIFY changed)
    Q_PROPERTY(QString recordedFlowText READ recordedFlowText NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY changed)
public:
    // The title is exposed as CONSTANT: QML reads it without watching for changes, so it must stay
    // the same for the controller's lifetime.
    TestCaseEditorController(std::string title, SavedTestCase testCase, TestCaseEditorModel::OnSave onSave,
                             QObject* parent = nullptr);
    ~TestCaseEditorController() override;

    // The reference points into this object and is valid only as long as the controller lives.
    const TestCaseEditorModel& model() const { return model_; }

    QString title() const;
    QString name() const;
    void setName(const QString& name);
    QString prompt() const;
    void setPrompt(const QString& prompt);
    QString figmaText() const;
    void setFigmaText(const QString& text);
    QString playbookText() const;
    void setPlaybookText(const QString& text);
    QString tagInput() const;
    void setTagInput(const QString& text);
    QStringList tags() const;
    bool hasRecordedFlow() const;
    QString recordedFlowText() const;
    bool canSave() const;
    bool closed() const;

    // Takes no text: what the user typed has to reach the model through setTagInput before this is
    // called.
    Q_INVOKABLE void addTag();
    Q_INVOKABLE void removeTag(const QString& tag);
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    // Carries no hint of which field moved. A new property that can change can name it as its
    // NOTIFY, as long as its value comes from the model.
    void changed();

private:
    TestCaseEditorModel model_;
    // Token from model_.changed, needed again in the destructor.
    std::uint64_t connection_ = 0;
};

}  // namespace varnel
