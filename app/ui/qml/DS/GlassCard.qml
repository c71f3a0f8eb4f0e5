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

        Item {
            id: body
            anchors.fill: parent
            anchors.margins: root.padding
        }
    }
    // Cut by an effect of the card's own rather than a layer's: the effect a layer makes is none
    // of the card's objects, and as the window closed, the layer of each card in the debrief's
    // list let go of its source into an effect whose QML properties were gone already ("Cannot
    // find member data").
    ShaderEffectSource {
        id: drawnContent
        anchors.fill: parent
        visible: false
        sourceItem: clipped
        hideSource: true
        // Sampled smoothly: the card can sit between pixels.
        smooth: true
    }
    RoundedCut {
        anchors.fill: parent
        source: drawnContent
        radius: root.cornerRadius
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
