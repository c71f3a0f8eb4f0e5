import QtQuick
import Varnel.DS

// A borderless button that is only its symbol (play, add, the row menu); faded when off.
PlainButton {
    id: control

    property string iconName
    property real iconSize: 16
    property color iconColor: DS.textSecondary

    implicitWidth: iconSize + 4
    implicitHeight: iconSize + 4
    focusPolicy: Qt.StrongFocus
    focusRadius: 4
    opacity: enabled ? (down ? 0.7 : 1) : 0.4

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.iconColor
        }
    }
}
