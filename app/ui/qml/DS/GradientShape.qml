import QtQuick

// A rounded rectangle filled, or only outlined, with a gradient at 45 degrees from its
// top-left corner over the length of its diagonal, in one shader pass with no layer behind it.
//
//     GradientShape {
//         anchors.fill: parent; radius: 36
//         startColor: "#242424"; middleColor: "#1a1a1a"; endColor: "#0f0f0f"
//     }
ShaderEffect {
    property real radius: 0
    // 0 fills the shape; more draws only its outline, this wide, inside its edge.
    property real lineWidth: 0
    property color startColor: "white"
    property color middleColor: "grey"
    property color endColor: "black"

    readonly property size size: Qt.size(width, height)
    fragmentShader: "qrc:/qt/qml/Varnel/DS/shaders/gradientshape.frag.qsb"
}
