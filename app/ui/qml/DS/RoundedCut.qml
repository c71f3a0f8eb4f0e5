import QtQuick

// `source` (an Image, or another item that gives a texture) cut to a rounded rectangle, in
// one shader pass with no layer behind it (a mask otherwise takes a layer of the source and
// one of the mask). An Image that crops to fill its area is cut as it shows itself; give it
// the same area as this, and hide it.
//
//     Image { id: frame; anchors.fill: parent; visible: false; fillMode: Image.PreserveAspectCrop }
//     RoundedCut { anchors.fill: parent; source: frame; radius: 32 }
ShaderEffect {
    property Item source
    property real radius: 0
    // How far the shape runs on past the right edge: its right corners then stay square.
    property real rightOverhang: 0

    readonly property size size: Qt.size(width, height)
    // An Image that crops shows the middle of its picture, a whole number of its pixels.
    readonly property bool crops: source !== null && source.fillMode === Image.PreserveAspectCrop
                                  && source.implicitWidth > 0 && source.implicitHeight > 0
    readonly property var shown: {
        if (!crops) return { origin: Qt.point(0, 0), extent: Qt.size(1, 1) }
        const pictureWidth = source.implicitWidth
        const pictureHeight = source.implicitHeight
        const widthScale = source.width / pictureWidth
        const heightScale = source.height / pictureHeight
        if (widthScale > heightScale) {
            const rows = Math.floor(heightScale / widthScale * pictureHeight)
            return { origin: Qt.point(0, Math.ceil((pictureHeight - rows) / 2) / pictureHeight),
                     extent: Qt.size(1, rows / pictureHeight) }
        }
        const columns = Math.floor(widthScale / heightScale * pictureWidth)
        return { origin: Qt.point(Math.ceil((pictureWidth - columns) / 2) / pictureWidth, 0),
                 extent: Qt.size(columns / pictureWidth, 1) }
    }
    readonly property point origin: shown.origin
    readonly property size extent: shown.extent
    fragmentShader: "qrc:/qt/qml/Varnel/DS/shaders/roundedcut.frag.qsb"
}
