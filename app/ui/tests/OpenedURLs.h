#pragma once

// Stands in for the desktop's URL handlers: every address Varnel asks it to open is kept.

#include <QList>
#include <QObject>
#include <QUrl>

class OpenedURLs : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
    Q_INVOKABLE void open(const QUrl& url) { urls.append(url); }
};
