import QtQuick
import QtQuick.Templates as T
import Varnel.DS

// One tab of the library's tab bar: its title and, with entries, a count pill.
T.AbstractButton {
    id: control

    property string title
    property int count: 0
    property bool selected: false

    implicitHeight: label.implicitHeight + 12
    focusPolicy: Qt.StrongFocus

    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 4
            DsText {
                anchors.verticalCenter: parent.verticalCenter
                text: control.title
                font: DS.font(DS.body, 11, control.selected ? Font.DemiBold : Font.Normal)
                color: control.selected ? DS.textPrimary : DS.textSecondary
            }
            Rectangle {
                objectName: "countPill"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.count >= 1
                implicitWidth: pillText.implicitWidth + 10
                implicitHeight: pillText.implicitHeight + 2
                radius: height / 2
                color: control.selected ? DS.neonGreen : DS.bg700
                DsText {
                    id: pillText
                    anchors.centerIn: parent
                    text: String(control.count)
                    font: DS.font(DS.body, 9, Font.Bold)
                    color: control.selected ? DS.bg950 : DS.textTertiary
                }
            }
        }
    }
    background: Rectangle {
        radius: 6
        color: control.selected ? DS.bg700 : "transparent"
        Behavior on color { DsAnimation { motion: DS.springSnappy } }
        FocusRing {
            cornerRadius: 6
            visible: control.visualFocus
        }
    }
}
