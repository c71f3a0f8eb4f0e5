import QtQuick
import Varnel.Adapters
import Varnel.DS
import Varnel.Phone

// The phone mockup of the device column: the glow, the frame with its live screen, the tap
// pulse and scan line where the agent acts, and the label of its current action. The caller
// chooses the frame width; the height follows the fixed aspect.
//
//     PhoneMockup { frameWidth: 248; canvas: view.canvas; isRunning: view.appState.isRunning }
Item {
    id: mockup

    property real frameWidth: 248
    required property CanvasController canvas
    property bool isRunning: false
    readonly property PhoneController phone: canvas ? canvas.phone : null

    readonly property var geometry: PhoneGeometry.mockup(frameWidth)
    readonly property real screenWidth: geometry.screenWidth
    readonly property real screenHeight: geometry.screenHeight

    implicitWidth: geometry.frameWidth
    implicitHeight: geometry.frameHeight
    width: implicitWidth
    height: implicitHeight

    function scaled(ms) {
        return ms * DS.animationScale
    }

    PhoneGlow {
        anchors.centerIn: parent
        frameW: mockup.geometry.frameWidth
        frameH: mockup.geometry.frameHeight
        isActive: mockup.isRunning
    }

    // Two shadows under the frame: a green halo, then black 8 points down. They follow the
    // frame's shape, not its live screen, so a new screenshot blurs nothing again.
    BlurredShadow {
        anchors.fill: frame
        source: frameShape
        radius: 40
        color: DS.alpha(DS.neonGreen, 0.1)
    }
    BlurredShadow {
        anchors.fill: frame
        source: frameShape
        verticalOffset: 8
        radius: 27
        color: Qt.rgba(0, 0, 0, 0.6)
    }

    Item {
        id: frame
        anchors.fill: parent
        // The shadows' source.
        Rectangle {
            id: frameShape
            anchors.fill: parent
            radius: 36
            visible: false
        }
        GradientShape {
            anchors.fill: parent
            radius: 36
            startColor: Qt.rgba(0.14, 0.14, 0.14, 1)
            middleColor: Qt.rgba(0.10, 0.10, 0.10, 1)
            endColor: Qt.rgba(0.06, 0.06, 0.06, 1)
        }
        GradientShape {
            anchors.fill: parent
            radius: 36
            lineWidth: 1
            startColor: DS.alpha(DS.neonGreen, 0.2)
            middleColor: Qt.rgba(1, 1, 1, 0.25)
            endColor: DS.alpha(DS.neonGreen, 0.1)
        }
    }

    Item {
        id: screenArea
        objectName: "mockupScreen"
        anchors.centerIn: parent
        width: mockup.screenWidth
        height: mockup.screenHeight

        PhoneScreen {
            anchors.fill: parent
            mirror: mockup.phone
        }
    }

    // What the agent does, over the screen and cut to its rounded corners, so a mark near a
    // corner never lies on the bezel. Apart from the screen (which rounds its own frames), so
    // a new frame of the mirror does not draw these again; cut only while a mark shows, as
    // the cut takes two layers.
    Item {
        id: marks
        anchors.fill: screenArea
        layer.enabled: pulse.visible || scanLine.visible || actionLabel.visible
        // Sampled smoothly: the screen can sit between pixels.
        layer.smooth: true
        layer.effect: RoundedCut {
            radius: 32
        }

        // The tap pulse, at fractions of the screen.
        Item {
            id: pulse
            objectName: "tapPulse"
            readonly property bool shown: mockup.phone.tapPulseVisible && mockup.phone.hasTapPulsePoint
            x: mockup.phone.tapPulseX * screenArea.width
            y: mockup.phone.tapPulseY * screenArea.height
            opacity: shown ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                NumberAnimation { duration: mockup.scaled(pulse.shown ? 150 : 300); easing.type: Easing.OutQuad }
            }
            onShownChanged: if (shown) growth.restart()

            Rectangle {
                id: disc
                x: -13
                y: -13
                width: 26
                height: 26
                radius: 13
                color: DS.alpha(DS.neonGreen, 0.45)
            }
            Rectangle {
                x: -10
                y: -10
                width: 20
                height: 20
                radius: 10
                color: "transparent"
                border.width: 2
                border.color: DS.neonGreen
            }
            ParallelAnimation {
                id: growth
                NumberAnimation { target: disc; property: "scale"; from: 0.5; to: 1.4; duration: mockup.scaled(600); easing.type: Easing.OutQuad }
                NumberAnimation { target: disc; property: "opacity"; from: 1; to: 0; duration: mockup.scaled(600); easing.type: Easing.OutQuad }
            }
        }

        // The scan line sweeps top to bottom; a new scan starts it again at the top.
        Rectangle {
            id: scanLine
            objectName: "scanLine"
            property real lineY: 0
            visible: mockup.phone.isScanningScreen
            width: parent.width
            height: 3
            y: lineY - height / 2
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 0.5; color: DS.alpha(DS.neonBlue, 0.5) }
                GradientStop { position: 1; color: "transparent" }
            }
            NumberAnimation {
                id: sweep
                target: scanLine
                property: "lineY"
                from: 0
                to: screenArea.height
                duration: mockup.scaled(800)
            }
            Connections {
                target: mockup.phone
                function onScanStartsChanged() { sweep.restart() }
            }
        }

        // What the agent does now.
        Rectangle {
            id: actionLabel
            objectName: "actionLabel"
            visible: mockup.isRunning && mockup.phone.lastToolAction.length > 0
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            width: actionText.implicitWidth + 10
            height: actionText.implicitHeight + 4
            radius: 4
            color: DS.alpha(DS.neonGreen, 0.9)
            DsText {
                id: actionText
                anchors.centerIn: parent
                text: mockup.phone.lastToolAction
                font: DS.font(DS.body, 7, Font.Bold)
                color: "white"
            }
        }
    }
}
