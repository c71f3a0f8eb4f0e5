import QtQuick

// A tinted count pill; a count below 1 shows nothing and takes no space.
Item {
    id: root

    property int count: 0
    property color color: DS.neonGreen

    visible: count >= 1
    implicitWidth: visible ? label.implicitWidth + 10 : 0
    implicitHeight: visible ? label.implicitHeight + 4 : 0

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: DS.alpha(root.color, 0.15)
    }

    DsText {
        id: label
        anchors.centerIn: parent
        text: String(root.count)
        font: DS.font(DS.mono, 9, Font.Bold)
        color: root.color
    }
}
