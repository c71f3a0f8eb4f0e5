import QtQuick
import Varnel.Adapters
import Varnel.DS
import Varnel.Phone

// Between runs: on which device will the test run? No device: the ghost phone with Refresh
// and the setup tips. Several and none chosen: a card per device with a live thumbnail.
// Otherwise: the mockup of the device with its control strip and the test-case dots.
Item {
    id: briefing

    required property CanvasController canvas
    required property AppStateAdapter appState
    readonly property PhoneController phone: canvas.phone
    readonly property string shownView: phone.deviceCount === 0 ? "ghost"
                                 : phone.deviceCount >= 2 && canvas.selectedDeviceId.length === 0 ? "picker" : "device"

    RadialGlow {
        anchors.fill: parent
        color: DS.alpha(DS.neonGreen, 0.04)
        innerRadius: 50
        outerRadius: 350
    }

    Loader {
        id: content
        objectName: "briefingView"
        property string shownView: briefing.shownView
        anchors.fill: parent
        sourceComponent: briefing.shownView === "ghost" ? ghostView : briefing.shownView === "picker" ? pickerView : deviceView
    }

    Component {
        id: deviceView
        Item {
            objectName: "deviceView"
            Column {
                anchors.centerIn: parent
                spacing: 6
                PhoneMockup {
                    anchors.horizontalCenter: parent.horizontalCenter
                    frameWidth: PhoneGeometry.briefingMockupWidth(briefing.width, briefing.height)
                    canvas: briefing.canvas
                    isRunning: briefing.appState.isRunning
                }
                Item {
                    width: 1
                    height: 10
                    visible: strip.visible
                }
                DeviceControlStrip {
                    id: strip
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(340, briefing.width - 40)
                    visible: briefing.phone.hasSelectedDevice
                    canvas: briefing.canvas
                    isAndroid: briefing.phone.selectedDeviceIsAndroid
                }
                Item {
                    width: 1
                    height: 8
                    visible: dots.visible
                }
                TestCaseDots {
                    id: dots
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: count > 0
                    cases: briefing.phone.liveTestCases
                }
            }
        }
    }

    Component {
        id: ghostView
        GhostPhone {
            objectName: "ghostView"
            availableWidth: briefing.width
            onRefreshRequested: briefing.phone.detectDevices()
        }
    }

    Component {
        id: pickerView
        Item {
            objectName: "pickerView"
            // Each time the picker comes on screen.
            Component.onCompleted: briefing.phone.captureAllDeviceScreenshots(Qt.size(Screen.width, Screen.height),
                                                                                Screen.devicePixelRatio)
            Column {
                anchors.centerIn: parent
                spacing: 12
                DsText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Select a device"
                    font: DS.font(DS.body, 15, Font.DemiBold)
                    color: DS.textSecondary
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 24
                    Repeater {
                        model: briefing.phone.devices
                        DevicePickerCard {
                            required deviceId
                            required name
                            required platform
                            required isAndroid
                            required thumbnail
                            phoneWidth: PhoneGeometry.pickerPhoneWidth(briefing.width, briefing.height,
                                                                       briefing.phone.deviceCount)
                            enabled: briefing.phone.canChangeDevice
                            onChosen: briefing.phone.pickDevice(deviceId)
                        }
                    }
                }
            }
        }
    }
}
