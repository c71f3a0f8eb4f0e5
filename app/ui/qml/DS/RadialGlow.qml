import QtQuick

// A round glow about the item's centre: `color` out to `innerRadius`, then fading evenly to
// nothing at `outerRadius`; one shader pass.
ShaderEffect {
    property color color: "white"
    property real innerRadius: 0
    property real outerRadius: Math.min(width, height) / 2

    readonly property size size: Qt.size(width, height)
    fragmentShader: "qrc:/qt/qml/Varnel/DS/shaders/radialglow.frag.qsb"
}
