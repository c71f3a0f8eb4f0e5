import QtQuick
import Varnel.Adapters
import Varnel.DS

// The live mirror of the selected device inside the mockup: the newest good frame, a
// placeholder until the first arrives, and the camera cutout over the top. While shown it
// keeps the mirror capturing, its frames decoded for this screen's size in device pixels
// (`mirror`: the canvas's mirror; none shows the empty screen).
Item {
    id: screen

    property PhoneController mirror: null
    readonly property bool hasDevice: mirror !== null && mirror.hasDevice
    readonly property bool isAndroid: hasDevice && mirror.isAndroid
    readonly property bool isLive: hasDevice && mirror.frameUrl.length > 0
    readonly property size pixels: Qt.size(width * Screen.devicePixelRatio, height * Screen.devicePixelRatio)
    property int viewer: -1

    Component.onCompleted: if (mirror) viewer = mirror.addViewer(pixels)
    Component.onDestruction: if (mirror) mirror.removeViewer(viewer)
    onPixelsChanged: if (mirror && viewer >= 0) mirror.resizeViewer(viewer, pixels)

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 32
        color: Qt.rgba(0.04, 0.04, 0.04, 1)
    }

    Image {
        id: frame
        objectName: "mirrorFrame"
        anchors.fill: parent
        visible: false
        source: screen.isLive ? screen.mirror.frameUrl : ""
        fillMode: Image.PreserveAspectCrop
        cache: false
        smooth: true
    }
    RoundedCut {
        anchors.fill: parent
        visible: screen.isLive
        source: frame
        radius: background.radius
    }

    Column {
        objectName: "connectingPlaceholder"
        anchors.centerIn: parent
        spacing: 8
        visible: screen.hasDevice && !screen.isLive
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: screen.isAndroid ? "antenna.radiowaves.left.and.right" : "iphone"
            size: 28
            weight: Font.ExtraLight
            color: DS.textGhost
        }
        DsText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Connecting..."
            font: DS.font(DS.body, 10, Font.Medium)
            color: DS.textGhost
        }
    }

    // The camera: a disc on Android, else the capsule.
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 6
        width: screen.isAndroid ? 8 : 62
        height: screen.isAndroid ? 8 : 18
        radius: height / 2
        color: "black"
    }
}
