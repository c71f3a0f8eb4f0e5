import QtQuick
import QtQuick.Templates as T

// The hairline between groups of menu items.
T.MenuSeparator {
    topPadding: 4
    bottomPadding: 4
    implicitWidth: 160
    implicitHeight: topPadding + bottomPadding + 1

    contentItem: Rectangle {
        implicitHeight: 1
        color: DS.borderSubtle
    }
}
