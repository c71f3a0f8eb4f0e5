#pragma once

// Items of a scene by object name, searched among the visual children: what a list view or a
// repeater creates is no QObject child of the item that shows it.

#include <QList>
#include <QQuickItem>
#include <QString>

namespace varnel::testing {

inline void collectShown(QQuickItem* item, const QString& name, QList<QQuickItem*>& found)
{
    if (item->objectName() == name) found.append(item);
    for (auto* child : item->childItems()) collectShown(child, name, found);
}

inline QList<QQuickItem*> shownItems(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    if (root) collectShown(root, name, found);
    return found;
}

}  // namespace varnel::testing
