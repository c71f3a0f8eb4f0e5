import QtQuick
import Qt5Compat.GraphicalEffects

// Two coloured shadows without offset around the content: an inner one, then a second
// around the content that already carries the first. The content still takes input;
// only its drawing goes through the effect.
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

    readonly property bool effective: (innerColor.a > 0 && innerRadius > 0) || (outerColor.a > 0 && outerRadius > 0)
    readonly property int padding: qtRadius(innerRadius) + qtRadius(outerRadius) + 2

    implicitWidth: (holder.children.length > 0 ? holder.children[0].implicitWidth : 0)
    implicitHeight: (holder.children.length > 0 ? holder.children[0].implicitHeight : 0)

    Item {
        id: holder
        anchors.fill: parent
    }

    ShaderEffectSource {
        id: snapshot
        x: -root.padding
        y: -root.padding
        width: root.width + 2 * root.padding
        height: root.height + 2 * root.padding
        visible: false
        sourceItem: root.effective ? holder : null
        hideSource: root.effective
        sourceRect: Qt.rect(-root.padding, -root.padding, width, height)
    }

    DropShadow {
        id: inner
        anchors.fill: snapshot
        visible: false
        source: snapshot
        radius: root.qtRadius(root.innerRadius)
        samples: 2 * radius + 1
        color: root.innerColor
        transparentBorder: false
        // Drawn once; moving, scaling or fading the glow does not blur it again.
        cached: true
    }

    DropShadow {
        anchors.fill: snapshot
        visible: root.effective
        source: inner
        radius: root.qtRadius(root.outerRadius)
        samples: 2 * radius + 1
        color: root.outerColor
        transparentBorder: false
        cached: true
    }
}
