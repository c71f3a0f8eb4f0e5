import QtQuick
import QtQuick.Shapes

// A small indeterminate progress indicator: an arc turning once a second.
Item {
    id: root

    property color color: DS.textSecondary
    property real size: 16

    readonly property real lineWidth: Math.max(1.5, size / 8)

    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent
        antialiasing: true
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: root.size / 2
            startY: root.lineWidth
            PathArc {
                x: root.size - root.lineWidth
                y: root.size / 2
                radiusX: root.size / 2 - root.lineWidth
                radiusY: radiusX
            }
        }
        ShapePath {
            strokeColor: DS.alpha(root.color, 0.25)
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            startX: root.size - root.lineWidth
            startY: root.size / 2
            PathArc {
                x: root.size / 2
                y: root.lineWidth
                radiusX: root.size / 2 - root.lineWidth
                radiusY: radiusX
                useLargeArc: true
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.visible && DS.animationScale > 0
        }
    }
}
