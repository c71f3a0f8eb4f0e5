#include "FileUrls.h"

#include "core/canvas/SaveName.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>

QUrl FileUrls::home()
{
    return QUrl::fromLocalFile(QDir::homePath());
}

QString FileUrls::localPath(const QUrl& url)
{
    if (url.isLocalFile()) return url.toLocalFile();
    // Qt's own save panel gives a typed name as a bare absolute path, without "file:".
    if (url.scheme().isEmpty() && url.host().isEmpty() && QDir::isAbsolutePath(url.path())) return url.path();
    return QString();
}

QUrl FileUrls::fromLocalPath(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

QUrl FileUrls::inFolder(const QUrl& folder, const QString& name)
{
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name));
}

QString FileUrls::fileNameIn(const QUrl& folder, const QUrl& url)
{
    const QFileInfo file(localPath(url));
    if (!file.isFile() || file.absoluteDir() != QDir(localPath(folder))) return QString();
    return file.fileName();
}

QVariantMap FileUrls::saveChoice(const QUrl& folder, const QString& typed, const QString& suffix)
{
    using Kind = varnel::SaveName::Choice::Kind;
    const auto choice = varnel::SaveName::choose(localPath(folder).toStdString(), typed.toStdString(), suffix.toStdString());
    const auto path = QString::fromStdString(choice.path.string());
    switch (choice.kind) {
    case Kind::none:
        return {{"kind", "none"}};
    case Kind::folder:
        return {{"kind", "folder"}, {"path", path}, {"folder", fromLocalPath(path)}, {"name", QString()}};
    case Kind::file:
    case Kind::existingFile:
        return {{"kind", choice.kind == Kind::file ? "file" : "existingFile"},
                {"path", path},
                {"folder", fromLocalPath(QString::fromStdString(choice.path.parent_path().string()))},
                {"name", QString::fromStdString(choice.path.filename().string())}};
    }
    return {};
}

namespace {

// The first shown item under `item` (itself included) that `is`.
template <typename Predicate>
QQuickItem* shownWhere(QQuickItem* item, const Predicate& is)
{
    if (!item || !item->isVisible()) return nullptr;
    if (is(item)) return item;
    const auto children = item->childItems();
    for (QQuickItem* child : children)
        if (auto* found = shownWhere(child, is)) return found;
    return nullptr;
}

// The shown item named `name` under `item`.
QQuickItem* shownNamed(QQuickItem* item, const QString& name)
{
    return shownWhere(item, [&](const QQuickItem* each) { return each->objectName() == name; });
}

// An item of Qt's panel handed to a view: Qt's panel keeps it, not the view's garbage.
QQuickItem* keptByQt(QQuickItem* item)
{
    if (item) QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

}  // namespace

QQuickItem* FileUrls::shownFolderList(QQuickWindow* window)
{
    if (!window) return nullptr;
    // Qt names the list by its style: the Fusion style's folder panel calls it as the file panel does.
    for (const auto& name : {QStringLiteral("folderDialogListView"), QStringLiteral("fileDialogListView")})
        if (auto* list = shownNamed(window->contentItem(), name)) return keptByQt(list);
    return nullptr;
}

QQuickItem* FileUrls::shownNameField(QQuickWindow* window)
{
    if (!window) return nullptr;
    return keptByQt(shownNamed(window->contentItem(), QStringLiteral("fileNameTextField")));
}

QQuickItem* FileUrls::shownButtonBox(QQuickWindow* window)
{
    if (!window) return nullptr;
    // Qt gives it no name in any style.
    return keptByQt(shownWhere(window->contentItem(), [](const QQuickItem* each) {
        return each->inherits("QQuickDialogButtonBox");
    }));
}
