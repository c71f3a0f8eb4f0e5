import QtQuick
import Varnel.DS

// One of the AI page's three features: a green symbol and a word or two, on a pill.
Rectangle {
    id: chip
    property string icon
    property string text
    implicitWidth: chipRow.implicitWidth + 24
    implicitHeight: chipRow.implicitHeight + 12
    radius: height / 2
    color: DS.bg800
    border.color: DS.borderSubtle
    border.width: 0.5
    Row {
        id: chipRow
        anchors.centerIn: parent
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.icon
            size: 11
            weight: Font.Medium
            color: DS.neonGreen
        }
        DsText {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            font: DS.font(DS.body, 12, Font.Medium)
            color: DS.textSecondary
        }
    }
}
