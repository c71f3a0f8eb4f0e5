#include "FileUrls.h"

#include <QDir>

QUrl FileUrls::home()
{
    return QUrl::fromLocalFile(QDir::homePath());
}

QString FileUrls::localPath(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

QUrl FileUrls::fromLocalPath(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

QUrl FileUrls::inFolder(const QUrl& folder, const QString& name)
{
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name));
}
