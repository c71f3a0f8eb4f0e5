import QtQuick
import QtQuick.Layouts
import Varnel.DS

// The device column of the live and debrief phases: the phone, the test-case dots (live
// only) and the device control strip, centred in the column. The phone is as wide as the
// smaller of `heightFactor` x the column's height and the column less 50.
Item {
    id: column

    required property var canvas
    property real heightFactor: 0.38
    property bool showsDots: false
    property var testCases: []

    readonly property real phoneWidth: Math.max(0, Math.min(height * heightFactor, canvas.phonePanelWidth - 50))

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        Item { Layout.fillHeight: true }

        // Stands where the phone mockup goes, at its size.
        Rectangle {
            objectName: "phoneMockup"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: column.phoneWidth
            implicitHeight: column.phoneWidth * 2.05
            radius: width * 0.16
            color: DS.bg900
            border.color: DS.borderHover
            border.width: 1
        }

        Row {
            objectName: "testCaseDots"
            Layout.alignment: Qt.AlignHCenter
            visible: column.showsDots && column.testCases.length > 0
            spacing: 4
            Repeater {
                model: column.testCases
                Rectangle {
                    required property var modelData
                    width: 6
                    height: 6
                    radius: 3
                    color: DS.statusColor(modelData.status)
                }
            }
        }

        // Stands where the device control strip goes.
        Item {
            objectName: "deviceControlStrip"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            Layout.rightMargin: 6
            Layout.bottomMargin: 4
            implicitHeight: 28
        }

        Item { Layout.fillHeight: true }
    }
}
