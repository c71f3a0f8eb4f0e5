import QtQuick

// The 144-point square card of one test case in the run's debrief: its status symbol,
// id, name (two lines at most) and step count, tinted and outlined when selected.
Item {
    id: root

    property string caseId
    property string name
    property string status: "pending"
    property int stepCount: 0
    property bool isSelected: false

    readonly property color statusColor: DS.statusColor(status)

    implicitWidth: 144
    implicitHeight: 144

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 10
        color: root.isSelected ? DS.alpha(root.statusColor, 0.08) : DS.bg900
        border.color: root.isSelected ? DS.alpha(root.statusColor, 0.3) : DS.borderSubtle
        border.width: root.isSelected ? 1 : 0.5
    }

    Item {
        anchors.fill: parent
        anchors.margins: 12

        Column {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 8

            NeonGlow {
                color: root.statusColor
                radius: 6
                intensity: 0.3

                Icon {
                    name: DS.cardIcon(root.status)
                    size: 18
                    color: root.statusColor
                }
            }

            DsText {
                text: root.caseId
                font: DS.font(DS.mono, 10, Font.Bold)
                color: root.statusColor
            }

            DsText {
                objectName: "name"
                width: parent.width
                text: root.name
                font: DS.font(DS.body, 12, Font.Medium)
                color: DS.textPrimary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        DsText {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            text: root.stepCount + " steps"
            font: DS.font(DS.body, 10, Font.Normal)
            color: DS.textTertiary
        }
    }
}
