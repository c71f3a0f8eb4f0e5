#include "ModalPanels.h"

#include <QMetaProperty>

namespace {

bool isQtPanel(const QObject* object)
{
    return object->inherits("QQuickFileDialogImpl") || object->inherits("QQuickFolderDialogImpl");
}

// The value of a popup's `closePolicy` that closes it on Escape alone.
QVariant escapeOnly(const QObject* popup)
{
    const QMetaObject* type = popup->metaObject();
    const QMetaProperty policy = type->property(type->indexOfProperty("closePolicy"));
    return policy.enumerator().keyToValue("CloseOnEscape");
}

}  // namespace

void ModalPanels::makeModal(QQuickWindow* window, QQmlComponent* backdrop)
{
    if (!window) return;
    // Qt parents its panels' popups to the window they show in.
    const auto children = window->findChildren<QObject*>(Qt::FindDirectChildrenOnly);
    for (QObject* panel : children) {
        if (!isQtPanel(panel)) continue;
        // Qt's panel names its own dimming in its Overlay properties; the design's takes its place.
        for (QObject* attached : panel->children())
            if (attached->inherits("QQuickOverlayAttached")) attached->setProperty("modal", QVariant::fromValue(backdrop));
        panel->setProperty("closePolicy", escapeOnly(panel));
        panel->setProperty("modal", true);
    }
}
