import QtQuick

// The keyboard-focus outline drawn just outside a control's shape.
Rectangle {
    property real cornerRadius: 6

    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    color: "transparent"
    border.color: DS.alpha(DS.neonBlue, 0.8)
    border.width: 1.5
}
