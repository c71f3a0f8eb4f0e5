import QtQuick
import Varnel.DS
import Varnel.Feed

// A symbol on a tinted 28-point circle: the head of every feed row.
Rectangle {
    property alias symbol: icon.name
    property alias accent: icon.color
    property alias symbolSize: icon.size
    property bool glowing: false

    implicitWidth: 28
    implicitHeight: 28
    radius: 14

    NeonGlow {
        anchors.centerIn: parent
        color: icon.color
        radius: 4
        intensity: parent.glowing ? 0.3 : 0
        Icon {
            id: icon
            size: 12
            weight: Font.DemiBold
        }
    }
}
