import QtQuick

// The blurred silhouette of `source` in `color`: a glow, or with an offset a shadow. Fill
// the source with it and declare it before the source, which draws itself on top. It
// spills `radius` pixels around the source, is blurred once with a shader compiled with
// the application (nothing is compiled while the window starts), and is kept until the
// source changes: moving, scaling or fading it blurs nothing again.
Item {
    id: root

    property Item source
    // The blur kernel's radius in pixels; the falloff is Qt's own Gaussian blur's.
    property real radius: 0
    property color color: "black"
    property real horizontalOffset: 0
    property real verticalOffset: 0
    // A source with thin strokes (icons, text) keeps their weight in a blur made at a
    // quarter of the pixels when its silhouette is taken at half size, so that each sample
    // of the first pass averages it.
    property bool detailedSource: false

    readonly property int kernelRadius: Math.max(0, Math.round(radius))
    // A blur of 4 pixels or more has no detail to lose: it is made at a half (from 24 at a
    // quarter) of the pixels and drawn smoothly scaled up, which a software renderer does
    // many times faster, in a quarter of the memory.
    readonly property real resolution: kernelRadius >= 24 ? 0.25 : kernelRadius >= 4 ? 0.5 : 1
    readonly property size passSize: Qt.size(Math.max(1, Math.ceil(silhouette.width * resolution)),
                                             Math.max(1, Math.ceil(silhouette.height * resolution)))
    readonly property real passRadius: Math.ceil(kernelRadius * resolution)
    readonly property real passDeviation: Math.max(0.00001, (kernelRadius + 1) / 3.3333 * resolution)

    ShaderEffectSource {
        id: silhouette
        width: root.width + 2 * root.kernelRadius
        height: root.height + 2 * root.kernelRadius
        visible: false
        sourceItem: root.source
        sourceRect: Qt.rect(-root.kernelRadius, -root.kernelRadius, width, height)
        textureSize: root.detailedSource && root.resolution < 0.5
                     ? Qt.size(2 * root.passSize.width, 2 * root.passSize.height) : root.passSize
    }

    // One pass of the blur along `texelStep`, made at the pass size and kept in its layer.
    component BlurPass: ShaderEffect {
        property variant source
        property vector2d texelStep
        property color tint
        readonly property real kernelRadius: root.passRadius
        readonly property real deviation: root.passDeviation
        width: silhouette.width
        height: silhouette.height
        layer.enabled: true
        layer.textureSize: root.passSize
        fragmentShader: "qrc:/qt/qml/Varnel/DS/shaders/blur.frag.qsb"
    }

    BlurPass {
        id: across
        visible: false
        source: silhouette
        texelStep: Qt.vector2d(1 / root.passSize.width, 0)
        tint: "white"
    }

    BlurPass {
        x: root.horizontalOffset - root.kernelRadius
        y: root.verticalOffset - root.kernelRadius
        layer.smooth: true
        source: across
        texelStep: Qt.vector2d(0, 1 / root.passSize.height)
        tint: root.color
    }
}
