import QtQuick

// An icon beside an upper-case caption; the title itself keeps its case.
Row {
    id: root

    property string icon
    property string title
    property color color: DS.neonGreen

    spacing: 5

    Icon {
        anchors.verticalCenter: parent.verticalCenter
        name: root.icon
        size: 10
        weight: Font.Medium
        color: root.color
    }

    DsText {
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        color: DS.textTertiary
        font: DS.font(DS.body, 10, Font.DemiBold, { capitalization: Font.AllUppercase, letterSpacing: 1 })
    }
}
