import QtQuick

// A translucent rounded card with a hairline border; its content is padded and clipped
// to the card's shape.
Item {
    id: root

    default property alias content: body.data
    property real cornerRadius: 12
    property real padding: 16
    property color borderColor: DS.borderSubtle

    implicitWidth: (body.children.length > 0 ? body.children[0].implicitWidth : 0) + 2 * padding
    implicitHeight: (body.children.length > 0 ? body.children[0].implicitHeight : 0) + 2 * padding

    Rectangle {
        id: shape
        anchors.fill: parent
        radius: root.cornerRadius
        color: DS.alpha(DS.bg900, 0.8)
    }

    Item {
        id: clipped
        anchors.fill: parent
        layer.enabled: true
        // Sampled smoothly: the card can sit between pixels.
        layer.smooth: true
        layer.effect: RoundedCut {
            radius: root.cornerRadius
        }

        Item {
            id: body
            anchors.fill: parent
            anchors.margins: root.padding
        }
    }

    // The stroke is centred on the outline and the clip cuts its outer half: 0.25 inside.
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.color: root.borderColor
        border.width: 0.25
    }
}
