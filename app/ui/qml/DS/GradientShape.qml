import QtQuick

// A rounded rectangle filled, or only outlined, with a gradient at 45 degrees from its
// top-left corner over the length of its diagonal, in one shader pass with no layer behind it.
//
//     GradientShape { anchors.fill: parent; radius: 36; startColor: "#242424"; endColor: "#0f0f0f" }
ShaderEffect {
    property real radius: 0
    // 0 fills the shape; more draws only its outline, this wide, inside its edge.
    property real lineWidth: 0
    property color startColor: "white"
    property color endColor: "black"
    // Half way along; unset, the even blend of the two ends (as the shader blends them).
    property color middleColor: {
        const alpha = (startColor.a + endColor.a) / 2
        if (alpha === 0) return "transparent"
        const blend = (start, end) => (start * startColor.a + end * endColor.a) / 2 / alpha
        return Qt.rgba(blend(startColor.r, endColor.r), blend(startColor.g, endColor.g),
                       blend(startColor.b, endColor.b), alpha)
    }

    readonly property size size: Qt.size(width, height)
    fragmentShader: "qrc:/qt/qml/Varnel/DS/shaders/gradientshape.frag.qsb"
}
