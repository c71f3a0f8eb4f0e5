import QtQuick

// A square button showing one symbol on a small dark rounded tile (the drawer's close
// button, the top bar's icon buttons).
PlainButton {
    id: control

    property string iconName
    property real iconSize: 12
    property int iconWeight: Font.Normal
    property color iconColor: DS.textSecondary
    property real tileSize: 28
    property color tileColor: DS.bg700
    property color borderColor: "transparent"

    implicitWidth: tileSize
    implicitHeight: tileSize
    focusPolicy: Qt.StrongFocus
    focusRadius: 6
    opacity: enabled ? 1 : 0.4

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            weight: control.iconWeight
            color: control.iconColor
        }
    }

    background: Rectangle {
        radius: 6
        color: control.down ? Qt.lighter(control.tileColor, 1.3) : control.tileColor
        border.color: control.borderColor
        border.width: 0.5
    }
}
