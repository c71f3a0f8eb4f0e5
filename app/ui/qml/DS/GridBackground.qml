import QtQuick
import Varnel.DS

// The window background: the darkest fill under a faint 30-point grid that a radial
// vignette fades into the background from 200 to 600 points off the centre.
Rectangle {
    readonly property alias grid: canvas

    color: DS.bg950

    GridCanvas {
        id: canvas
        anchors.fill: parent
    }
}
