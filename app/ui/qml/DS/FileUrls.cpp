#include "FileUrls.h"

#include <QDir>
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
