import QtQuick
import Varnel.DS
import Varnel.Feed

// A row's card tinted with its accent: a faint fill and a hairline of the same colour.
Rectangle {
    property color accent: DS.neonGreen
    property real fillOpacity: 0.03
    property real strokeOpacity: 0.08
    default property alias content: body.data

    implicitHeight: body.childrenRect.height + 24
    radius: 10
    color: DS.alpha(accent, fillOpacity)
    border.width: 0.5
    border.color: DS.alpha(accent, strokeOpacity)

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: 12
    }
}
