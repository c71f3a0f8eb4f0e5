import QtQuick
import QtQuick.Shapes
import Varnel.DS

// No device yet: the dashed outline of a phone with Refresh, and the setup tips for a
// simulator and an emulator.
Item {
    id: ghost

    // The width the tips card may take (the briefing's).
    property real availableWidth: width
    signal refreshRequested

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
                    font: DS.font(DS.body, 13, Font.Medium)
                    color: DS.textSecondary
                }
                DsText {
                    objectName: "ghostSubtitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Connected devices will appear automatically"
                    font: DS.font(DS.body, 10, Font.Normal)
                    color: DS.textTertiary
                }
                PlainButton {
                    id: refresh
                    objectName: "refreshButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: refreshRow.implicitWidth + 28
                    height: refreshRow.implicitHeight + 12
                    focusRadius: height / 2
                    pointingHand: true
                    onClicked: ghost.refreshRequested()
                    background: Rectangle {
                        radius: 20
                        color: DS.alpha(DS.neonGreen, refresh.pressed ? 0.25 : 0.15)
                        border.color: DS.alpha(DS.neonGreen, 0.3)
                        border.width: 0.5
                    }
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
                            font: DS.font(DS.body, 10, Font.DemiBold)
                            color: DS.neonGreen
                        }
                    }
                }
            }
        }

        // The setup tips: at most 420 wide, the two columns sharing it and their tips
        // wrapping within it.
        Rectangle {
            objectName: "setupTipsCard"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(420, ghost.availableWidth - 40)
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
                    font: DS.font(DS.body, 11, Font.Bold)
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
                font: DS.font(DS.body, 10, Font.DemiBold)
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
                    font: DS.font(DS.body, 8, Font.Normal)
                    color: DS.textGhost
                }
                DsText {
                    objectName: "setupTip"
                    width: parent.width - bullet.width - parent.spacing
                    wrapMode: Text.Wrap
                    text: modelData
                    font: DS.font(DS.body, 9, Font.Normal)
                    color: DS.textTertiary
                }
            }
        }
    }
}
