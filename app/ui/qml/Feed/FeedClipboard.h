#pragma once

#include "core/platform/Seams.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The system clipboard behind the core's Clipboard: what views copy goes there as plain
// text.
class QtClipboard final : public varnel::Clipboard {
public:
    void setText(std::string const& text) override;
};

// Copying from QML. The application installs its clipboard once; tests install a
// recording one. Without one, the system clipboard is used.
class FeedClipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    static void install(varnel::Clipboard* clipboard);
    Q_INVOKABLE void copy(QString const& text) const;
};
