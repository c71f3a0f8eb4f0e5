#include "FileUrls.h"

#include <QDir>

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
