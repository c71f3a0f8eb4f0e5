import QtQuick
import Varnel.DS

// A green symbol in a round tint, at the head of a ready card.
Rectangle {
    id: badge
    property string icon
    property int weight: Font.Normal
    width: 32
    height: 32
    radius: 16
    color: DS.alpha(DS.neonGreen, 0.15)
    Icon {
        anchors.centerIn: parent
        name: badge.icon
        size: 14
        weight: badge.weight
        color: DS.neonGreen
    }
}
