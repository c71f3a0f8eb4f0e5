import QtQuick

// Two coloured shadows without offset around the content: an inner one, then a second
// around the content that already carries the first. The content still takes input; the
// shadows are drawn under it.
Item {
    id: root

    default property alias content: holder.data
    property color innerColor: "transparent"
    property real innerRadius: 0
    property color outerColor: "transparent"
    property real outerRadius: 0

    // A Qt blur radius whose spread matches a shadow's blur radius in points.
    function qtRadius(points) {
        return Math.min(64, Math.round(points * 5 / 3))
    }

    readonly property bool hasInner: innerColor.a > 0 && innerRadius > 0
    readonly property bool hasOuter: outerColor.a > 0 && outerRadius > 0
    readonly property int innerSpill: hasInner ? qtRadius(innerRadius) : 0

    implicitWidth: (holder.children.length > 0 ? holder.children[0].implicitWidth : 0)
    implicitHeight: (holder.children.length > 0 ? holder.children[0].implicitHeight : 0)

    BlurredShadow {
        anchors.fill: glowed
        source: root.hasOuter ? glowed : null
        visible: root.hasOuter
        radius: root.qtRadius(root.outerRadius)
        color: root.outerColor
        detailedSource: true
    }

    // The content with its inner shadow, with room for that shadow's spill.
    Item {
        id: glowed
        anchors.fill: parent
        anchors.margins: -root.innerSpill

        BlurredShadow {
            x: root.innerSpill
            y: root.innerSpill
            width: root.width
            height: root.height
            source: root.hasInner ? holder : null
            visible: root.hasInner
            radius: root.qtRadius(root.innerRadius)
            color: root.innerColor
            detailedSource: true
        }

        Item {
            id: holder
            x: root.innerSpill
            y: root.innerSpill
            width: root.width
            height: root.height
        }
    }
}
