/*
 * Carries the knowledge base and the lesson lists between QML and two core objects, the user
 * settings and the test library. Reads convert the core's current values on each call and nothing
 * is cached here. Edits and lesson actions go straight to the core, and QML hears of changes
 * through the two core signals connected in the constructor.
 */
#include "adapters/ContextController.h"

#include "core/library/TestLibraryStore.h"
#include "core/settings/UserSettings.h"

#include <QVariantMap>

namespace varnel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
// Every negative index becomes the largest size_t, a position no list can reach, so -1 and -5 both
// name no row.
std::size_t row(int index) { return index < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(index); }

}  // namespace

ContextController::ContextController(UserSettings& settings, TestLibraryStore& library, QObject* parent)
    : QObject(parent), settings_(settings), library_(library) {
    settingsConnection_ = settings_.changed.connect([this](Setting setting) {
        if (setting == Setting::knowledgeBase) Q_EMIT knowledgeBaseChanged();
    });
    // The library's signal doesn't tell what changed, so one notice makes QML read the lessons and
    // both pending lists again.
    libraryConnection_ = library_.changed.connect([this] { Q_EMIT lessonsChanged(); });
}

ContextController::~ContextController() {
    settings_.changed.disconnect(settingsConnection_);
    library_.changed.disconnect(libraryConnection_);
}

QString ContextController::knowledgeBase() const { return qs(settings_.knowledgeBase()); }
// Emits nothing itself: knowledgeBaseChanged comes only from the settings' own signal.
void ContextController::setKnowledgeBase(const QString& text) { settings_.setKnowledgeBase(text.toStdString()); }

QStringList ContextController::lessons() const {
    QStringList lessons;
    for (const auto& lesson : library_.lessons()) lessons.append(qs(lesson));
    return lessons;
}

QVariantList ContextController::pendingRemovals() const {
    QVariantList rows;
    // Rows keep the library's order, since the approve and dismiss calls send a row's index back
    // as its position.
    for (const auto& removal : library_.pendingLessonRemovals())
        rows.append(QVariantMap{{"lesson", qs(removal.lesson)}, {"reason", qs(removal.reason)}});
    return rows;
}

QVariantList ContextController::pendingReplacements() const {
    QVariantList rows;
    for (const auto& replacement : library_.pendingLessonReplacements())
        rows.append(QVariantMap{{"oldText", qs(replacement.oldText)}, {"newText", qs(replacement.newText)}});
    return rows;
}

void ContextController::removeLesson(int index, const QString& lesson) {
    library_.removeLesson(row(index), lesson.toStdString());
}
void ContextController::approveRemoval(int index, const QString& lesson) {
    library_.approveRemoval(row(index), lesson.toStdString());
}
void ContextController::dismissRemoval(int index, const QString& lesson) {
    library_.dismissRemoval(row(index), lesson.toStdString());
}
void ContextController::approveReplacement(int index, const QString& oldText, const QString& newText) {
    library_.approveReplacement(row(index), oldText.toStdString(), newText.toStdString());
}
void ContextController::dismissReplacement(int index, const QString& oldText, const QString& newText) {
    library_.dismissReplacement(row(index), oldText.toStdString(), newText.toStdString());
}

}  // namespace varnel
