import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects
import Varnel.DS
import Varnel.Phone

// Between runs: on which device will the test run? No device: the ghost phone with Refresh
// and the setup tips. Several and none chosen: a card per device with a live thumbnail.
// Otherwise: the mockup of the device with its control strip and the test-case dots.
Item {
    id: briefing

    required property var canvas
    required property var appState
    readonly property var phone: canvas.phone
    readonly property string shownView: phone.deviceCount === 0 ? "ghost"
                                 : phone.deviceCount >= 2 && canvas.selectedDeviceId.length === 0 ? "picker" : "device"

    RadialGradient {
        anchors.fill: parent
        horizontalRadius: 350
        verticalRadius: 350
        gradient: Gradient {
            GradientStop { position: 50 / 350; color: DS.alpha(DS.neonGreen, 0.04) }
            GradientStop { position: 1; color: "transparent" }
        }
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
                    visible: cases.length > 0
                    cases: briefing.phone.liveTestCases
                }
            }
        }
    }

    Component {
        id: ghostView
        Item {
            objectName: "ghostView"
            Column {
                anchors.centerIn: parent
                spacing: 20

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 200
                    height: 420
                    // The dashed outline of a phone.
                    Shape {
                        anchors.fill: parent
                        antialiasing: true
                        ShapePath {
                            strokeColor: DS.alpha(DS.textSecondary, 0.2)
                            strokeWidth: 1.5
                            strokeStyle: ShapePath.DashLine
                            // Qt counts dashes in stroke widths: 8 on, 6 off.
                            dashPattern: [8 / 1.5, 6 / 1.5]
                            fillColor: "transparent"
                            startX: 36; startY: 0.75
                            PathLine { x: 200 - 36 - 0.75; y: 0.75 }
                            PathArc { x: 200 - 0.75; y: 36; radiusX: 36; radiusY: 36 }
                            PathLine { x: 200 - 0.75; y: 420 - 36 }
                            PathArc { x: 200 - 36; y: 420 - 0.75; radiusX: 36; radiusY: 36 }
                            PathLine { x: 36; y: 420 - 0.75 }
                            PathArc { x: 0.75; y: 420 - 36; radiusX: 36; radiusY: 36 }
                            PathLine { x: 0.75; y: 36 }
                            PathArc { x: 36; y: 0.75; radiusX: 36; radiusY: 36 }
                        }
                    }
                    // Inside the outline, with room to its dashes.
                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 40
                        spacing: 12
                        Icon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "iphone.and.arrow.right.inward"
                            size: 36
                            weight: Font.ExtraLight
                            color: DS.textGhost
                        }
                        DsText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "No device detected"
                            font: DS.sans(13, Font.Medium)
                            color: DS.textSecondary
                        }
                        DsText {
                            objectName: "ghostSubtitle"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: "Connected devices will appear automatically"
                            font: DS.sans(10, Font.Normal)
                            color: DS.textTertiary
                        }
                        Rectangle {
                            id: refresh
                            objectName: "refreshButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: refreshRow.implicitWidth + 28
                            height: refreshRow.implicitHeight + 12
                            radius: 20
                            color: DS.alpha(DS.neonGreen, refreshArea.pressed ? 0.25 : 0.15)
                            border.color: DS.alpha(DS.neonGreen, 0.3)
                            border.width: 0.5
                            Row {
                                id: refreshRow
                                anchors.centerIn: parent
                                spacing: 4
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "arrow.clockwise"
                                    size: 9
                                    color: DS.neonGreen
                                }
                                DsText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Refresh"
                                    font: DS.sans(10, Font.DemiBold)
                                    color: DS.neonGreen
                                }
                            }
                            MouseArea {
                                id: refreshArea
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: briefing.phone.detectDevices()
                            }
                        }
                    }
                }

                // The setup tips: at most 420 wide, the two columns sharing it and their tips
                // wrapping within it.
                Rectangle {
                    objectName: "setupTipsCard"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(420, briefing.width - 40)
                    height: tips.implicitHeight + 28
                    radius: 10
                    color: DS.alpha(DS.bg800, 0.6)
                    border.color: DS.borderSubtle
                    border.width: 0.5
                    Column {
                        id: tips
                        x: 14
                        y: 14
                        width: parent.width - 28
                        spacing: 8
                        DsText {
                            text: "Device Setup"
                            font: DS.sans(11, Font.Bold)
                            color: DS.textSecondary
                        }
                        Row {
                            id: tipColumns
                            readonly property real columnWidth: (width - 2 * spacing - 0.5) / 2
                            width: parent.width
                            spacing: 16
                            TipColumn {
                                width: tipColumns.columnWidth
                                symbol: "apple.logo"
                                title: "iOS Simulator"
                                tips: ["Open Xcode → Window → Devices & Simulators", "Or: xcrun simctl boot \"iPhone 16\"",
                                       "Auto-Lock → Never (for long tests)"]
                            }
                            Rectangle {
                                width: 0.5
                                height: 60
                                color: DS.borderSubtle
                            }
                            TipColumn {
                                width: tipColumns.columnWidth
                                symbol: "antenna.radiowaves.left.and.right"
                                title: "Android Emulator"
                                tips: ["Open Android Studio → Device Manager", "Developer Options → USB Debugging: On",
                                       "Use Google APIs image (not Play Store)"]
                            }
                        }
                    }
                }
            }
        }
    }

    component TipColumn: Column {
        property string symbol
        property string title
        property var tips: []
        spacing: 5
        Row {
            spacing: 4
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: parent.parent.symbol
                size: 9
                color: DS.textPrimary
            }
            DsText {
                text: parent.parent.title
                font: DS.sans(10, Font.DemiBold)
                color: DS.textPrimary
            }
        }
        Repeater {
            model: parent.tips
            Row {
                required property string modelData
                width: parent.width
                spacing: 4
                DsText {
                    id: bullet
                    text: "•"
                    font: DS.sans(8, Font.Normal)
                    color: DS.textGhost
                }
                DsText {
                    objectName: "setupTip"
                    width: parent.width - bullet.width - parent.spacing
                    wrapMode: Text.Wrap
                    text: modelData
                    font: DS.sans(9, Font.Normal)
                    color: DS.textTertiary
                }
            }
        }
    }

    Component {
        id: pickerView
        Item {
            objectName: "pickerView"
            // Each time the picker comes on screen.
            Component.onCompleted: briefing.phone.captureAllDeviceScreenshots()
            Column {
                anchors.centerIn: parent
                spacing: 12
                DsText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Select a device"
                    font: DS.sans(15, Font.DemiBold)
                    color: DS.textSecondary
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 24
                    Repeater {
                        model: briefing.canvas.detectedDevices
                        DevicePickerCard {
                            required property var modelData
                            device: modelData
                            phoneWidth: PhoneGeometry.pickerPhoneWidth(briefing.width, briefing.height,
                                                                       briefing.phone.deviceCount)
                            thumbnail: briefing.phone.thumbnailSerial >= 0 ? briefing.phone.thumbnailUrl(modelData.id) : ""
                            enabled: briefing.phone.canChangeDevice
                            onChosen: briefing.phone.pickDevice(modelData.id)
                        }
                    }
                }
            }
        }
    }

    // One card of the picker: a small phone with the device's thumbnail, its name and platform.
    component DevicePickerCard: Item {
        id: card
        property var device
        property real phoneWidth: 100
        property string thumbnail
        readonly property var geometry: PhoneGeometry.card(phoneWidth)
        signal chosen()
        objectName: "deviceCard_" + (device ? device.id : "")
        width: cardColumn.implicitWidth + 24
        height: cardColumn.implicitHeight + 24
        opacity: enabled ? 1 : 0.4

        Rectangle {
            anchors.fill: parent
            radius: 18
            color: DS.alpha(DS.bg800, 0.5)
            border.color: DS.borderHover
            border.width: 0.5
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: card.chosen()
        }
        Column {
            id: cardColumn
            x: 12
            y: 12
            spacing: 10
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: card.geometry.phoneWidth
                height: card.geometry.phoneHeight
                Rectangle {
                    id: cardGlowShape
                    anchors.centerIn: parent
                    width: card.geometry.phoneWidth + 20
                    height: card.geometry.phoneHeight + 16
                    radius: 24
                    color: DS.neonGreen
                    visible: false
                }
                FastBlur {
                    anchors.fill: cardGlowShape
                    source: cardGlowShape
                    radius: 30
                    transparentBorder: true
                    opacity: 0.06
                }
                BlurredShadow {
                    anchors.fill: body
                    source: body
                    verticalOffset: 5
                    radius: 20
                    color: Qt.rgba(0, 0, 0, 0.5)
                }
                Rectangle {
                    id: body
                    anchors.fill: parent
                    radius: 22
                    border.color: Qt.rgba(0.3, 0.3, 0.3, 1)
                    border.width: 0.5
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(0.14, 0.14, 0.14, 1) }
                        GradientStop { position: 1; color: Qt.rgba(0.06, 0.06, 0.06, 1) }
                    }
                }
                Item {
                    anchors.centerIn: parent
                    width: card.geometry.screenWidth
                    height: card.geometry.screenHeight
                    Rectangle {
                        id: cardScreen
                        anchors.fill: parent
                        radius: 19
                        color: Qt.rgba(0.03, 0.03, 0.03, 1)
                    }
                    Image {
                        id: thumb
                        objectName: "thumbnail"
                        anchors.fill: parent
                        visible: false
                        source: card.thumbnail
                        fillMode: Image.PreserveAspectCrop
                        cache: false
                        smooth: true
                        mipmap: true
                    }
                    OpacityMask {
                        anchors.fill: parent
                        visible: card.thumbnail.length > 0
                        source: thumb
                        maskSource: cardScreen
                    }
                    Icon {
                        objectName: "placeholderSymbol"
                        anchors.centerIn: parent
                        visible: card.thumbnail.length === 0
                        name: card.device && card.device.isAndroid ? "antenna.radiowaves.left.and.right" : "apple.logo"
                        size: 24
                        weight: Font.ExtraLight
                        color: DS.textGhost
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 4
                        width: card.device && card.device.isAndroid ? 5 : 36
                        height: card.device && card.device.isAndroid ? 5 : 11
                        radius: height / 2
                        color: "black"
                    }
                }
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                DsText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.device ? card.device.name : ""
                    font: DS.sans(12, Font.DemiBold)
                    color: DS.textPrimary
                }
                DsText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.device ? card.device.platform : ""
                    font: DS.sans(10, Font.Normal)
                    color: DS.textTertiary
                }
            }
        }
    }
}
