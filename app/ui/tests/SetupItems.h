#pragma once

// Items of the window by object name, through the item tree: a Repeater's or a list's
// delegates are not QObject children of the view that shows them. The first visible one
// wins, so an item of a view that is going away is not taken for the shown one.

#include <QQuickItem>
#include <QQuickWindow>

namespace varnel::testing {

inline QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root) return nullptr;
    if (root->objectName() == name && root->isVisible()) return root;
    for (auto* child : root->childItems())
        if (auto* found = findItem(child, name)) return found;
    return nullptr;
}

inline QQuickItem* findItem(QQuickWindow* window, const char* name)
{
    return findItem(window->contentItem(), QString::fromLatin1(name));
}

}  // namespace varnel::testing
