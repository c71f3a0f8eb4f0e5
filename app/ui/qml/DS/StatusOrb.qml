import QtQuick

// A glowing dot; while `pulse` is true it breathes (swells to 1.3 while fading to 0.7,
// 1.5 seconds each way). The breathing follows `pulse` whenever it changes.
Item {
    id: root

    property color color: DS.neonGreen
    property real size: 8
    property bool pulse: false
    readonly property bool isPulsing: breathing.running

    // 0 at rest, 1 fully swollen.
    property real breath: 0

    implicitWidth: size
    implicitHeight: size

    DoubleShadow {
        anchors.fill: parent
        innerColor: DS.alpha(root.color, 0.6)
        innerRadius: 4
        outerColor: DS.alpha(root.color, 0.25)
        outerRadius: 8
        scale: 1 + 0.3 * root.breath
        opacity: 1 - 0.3 * root.breath

        Rectangle {
            width: root.size
            height: root.size
            radius: root.size / 2
            color: root.color
        }
    }

    SequentialAnimation on breath {
        id: breathing
        running: root.pulse && root.visible && DS.animationScale > 0
        loops: Animation.Infinite
        NumberAnimation { to: 1; duration: 1500 * DS.animationScale; easing.type: Easing.InOutQuad }
        NumberAnimation { to: 0; duration: 1500 * DS.animationScale; easing.type: Easing.InOutQuad }
        onRunningChanged: if (!running) root.breath = 0
    }
}
