import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS
import Varnel.Phone

// The device column of the live and debrief phases: the phone mockup, the test-case dots
// (live only) and the device control strip, centred in the column. The phone is as wide as
// the smaller of `heightFactor` x the column's height and the column less 50.
Item {
    id: column

    required property CanvasController canvas
    property real heightFactor: 0.38
    property bool showsDots: false
    property bool isRunning: false

    readonly property PhoneController phone: canvas.phone
    readonly property real phoneWidth: Math.max(0, Math.min(height * heightFactor, width - 50))

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        Item { Layout.fillHeight: true }

        PhoneMockup {
            objectName: "phoneMockup"
            Layout.alignment: Qt.AlignHCenter
            frameWidth: column.phoneWidth
            canvas: column.canvas
            isRunning: column.isRunning
        }

        TestCaseDots {
            objectName: "testCaseDots"
            Layout.alignment: Qt.AlignHCenter
            visible: column.showsDots && count > 0
            cases: column.phone.liveTestCases
        }

        DeviceControlStrip {
            objectName: "deviceControlStrip"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            Layout.rightMargin: 6
            Layout.bottomMargin: 4
            // Shown with no device too: its menu still names the app under test.
            canvas: column.canvas
            isAndroid: column.phone.selectedDeviceIsAndroid
        }

        Item { Layout.fillHeight: true }
    }
}
