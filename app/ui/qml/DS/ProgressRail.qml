import QtQuick

// The row of test-case pills shown during a run: one pill per case in list order, with
// a chevron between neighbours. `testCases` is a list or model of {id, name, status}
// (status: pending, running, pass, fail, warn or skip); names are not shown.
Row {
    id: root

    property var testCases: []

    spacing: 6

    Repeater {
        id: cases
        model: root.testCases

        Row {
            id: entry

            required property int index
            required property var model
            readonly property var testCase: model.modelData !== undefined ? model.modelData : model
            readonly property color statusColor: DS.statusColor(testCase.status)

            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            spacing: 6

            Item {
                objectName: "pill"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: pillRow.implicitWidth + 12
                implicitHeight: pillRow.implicitHeight + 6

                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: DS.alpha(entry.statusColor, 0.1)
                }

                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 4

                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: entry.testCase.status === "running"
                        size: 16
                        scale: 0.6
                        width: 10
                        height: 10
                        color: entry.statusColor
                    }

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: entry.testCase.status !== "running"
                        name: DS.railIcon(entry.testCase.status)
                        size: 10
                        weight: Font.Bold
                        color: entry.statusColor
                    }

                    DsText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.testCase.id
                        font: DS.font(DS.mono, 10, Font.DemiBold)
                        color: entry.statusColor
                    }
                }
            }

            Icon {
                objectName: "chevron"
                anchors.verticalCenter: parent.verticalCenter
                visible: entry.index < cases.count - 1
                name: "chevron.right"
                size: 7
                weight: Font.Bold
                color: DS.textGhost
            }
        }
    }
}
