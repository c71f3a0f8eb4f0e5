#pragma once

// What the agent is given besides the plan, for QML: the knowledge base of the chosen app
// (every edit stored at once) and the lessons with the agent's pending suggestions. A
// lesson action names the row it was clicked on (position and text), so a list that changed
// under the click is left alone.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace varnel {

class TestLibraryStore;
class UserSettings;

class ContextController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString knowledgeBase READ knowledgeBase WRITE setKnowledgeBase NOTIFY knowledgeBaseChanged)
    Q_PROPERTY(QStringList lessons READ lessons NOTIFY lessonsChanged)
    Q_PROPERTY(QVariantList pendingRemovals READ pendingRemovals NOTIFY lessonsChanged)
    Q_PROPERTY(QVariantList pendingReplacements READ pendingReplacements NOTIFY lessonsChanged)
public:
    ContextController(UserSettings& settings, TestLibraryStore& library, QObject* parent = nullptr);
    ~ContextController() override;

    QString knowledgeBase() const;
    void setKnowledgeBase(const QString& text);
    QStringList lessons() const;
    // {lesson, reason} and {oldText, newText}.
    QVariantList pendingRemovals() const;
    QVariantList pendingReplacements() const;

    Q_INVOKABLE void removeLesson(int index, const QString& lesson);
    Q_INVOKABLE void approveRemoval(int index, const QString& lesson);
    Q_INVOKABLE void dismissRemoval(int index, const QString& lesson);
    Q_INVOKABLE void approveReplacement(int index, const QString& oldText, const QString& newText);
    Q_INVOKABLE void dismissReplacement(int index, const QString& oldText, const QString& newText);

Q_SIGNALS:
    void knowledgeBaseChanged();
    void lessonsChanged();

private:
    UserSettings& settings_;
    TestLibraryStore& library_;
    std::uint64_t settingsConnection_ = 0;
    std::uint64_t libraryConnection_ = 0;
};

}  // namespace varnel
