import QtQuick
import Varnel.DS

// The breathing neon glow around the phone mockup and, while a run goes on, the light ring.
// Larger than the mockup and never clipped; takes no clicks. Each layer is blurred once;
// the breathing fades and scales the blurred layers. It breathes only while a run goes and
// the window is on screen, and rests between runs: an idle window draws no frames.
Item {
    id: glow

    property real frameW: 248
    property real frameH: 526.4
    property bool isActive: false
    // 0 resting, 1 at the height of a breath.
    property real pulse: 0
    property real spin: 0
    // Window tests turn this off to hold the glow at rest for their shots.
    property bool breathes: DS.animationScale > 0
    readonly property bool animates: breathes && isActive && Window.visibility !== Window.Hidden
                                     && Window.visibility !== Window.Minimized

    objectName: "phoneGlow"
    width: frameW
    height: frameH
    enabled: false

    function qtRadius(points) {
        return Math.min(64, Math.round(points * 5 / 3))
    }
    function between(rest, peak) {
        return rest + (peak - rest) * pulse
    }

    // The breath (3 s in, 3 s out) and the light's turn (4 s) step at 30 a second, not at
    // the renderer's own pace: each step redraws the whole window, which a software
    // renderer without a display's refresh to wait for otherwise does without end.
    Timer {
        property double startedAt: 0
        interval: 33
        repeat: true
        running: glow.animates
        onRunningChanged: if (running) startedAt = Date.now()
        onTriggered: {
            const elapsed = Date.now() - startedAt
            const half = (elapsed % 6000) / 3000
            const x = half <= 1 ? half : 2 - half
            glow.pulse = x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x)
            glow.spin = (elapsed % 4000) * 360 / 4000
        }
    }
    // A breath cut short rests at once, with the ring going out: a wind-down would keep the
    // renderer drawing the blurred layers for frames after the run.
    onAnimatesChanged: if (!animates) pulse = 0

    // A shape blurred once, then faded and scaled (inline components do not see `glow`).
    component BlurredLayer: Item {
        id: layer
        property real shapeW
        property real shapeH
        property real corner
        property real blur
        property bool outline: false
        property real lineWidth: 0
        anchors.centerIn: parent
        width: shapeW
        height: shapeH
        Rectangle {
            id: shape
            anchors.fill: parent
            radius: layer.corner
            color: layer.outline ? "transparent" : DS.neonGreen
            border.color: DS.neonGreen
            border.width: layer.outline ? layer.lineWidth : 0
            visible: false
        }
        BlurredShadow {
            anchors.fill: parent
            source: shape
            radius: Math.min(64, Math.round(layer.blur * 5 / 3))
            color: DS.neonGreen
        }
    }

    BlurredLayer {
        objectName: "glowEllipse"
        shapeW: glow.frameW + 100
        shapeH: glow.frameH + 80
        corner: Math.min(shapeW, shapeH) / 2
        blur: 60
        opacity: glow.between(0.04, 0.14)
        scale: glow.between(0.95, 1.05)
    }
    BlurredLayer {
        shapeW: glow.frameW + 20
        shapeH: glow.frameH + 14
        corner: 42
        blur: 22
        opacity: glow.between(0.04, 0.16)
    }
    BlurredLayer {
        shapeW: glow.frameW + 4
        shapeH: glow.frameH + 4
        corner: 38
        blur: 3
        outline: true
        lineWidth: 1.5
        opacity: glow.between(0.12, 0.45)
    }

    // The ring: the light runs around the outline (the outline itself stays upright). The
    // outline is blurred once and the gradient drawn once; each step of the turn is one
    // pass of the ring's shader over them.
    Item {
        id: ring
        objectName: "activeRing"
        visible: glow.isActive
        anchors.centerIn: parent
        width: glow.frameW + 8
        height: glow.frameH + 8
        Rectangle {
            id: ringShape
            anchors.fill: parent
            radius: 38
            color: "transparent"
            border.width: 2
            border.color: "white"
            visible: false
        }
        BlurredShadow {
            id: outlineBlur
            readonly property int spill: glow.qtRadius(2)
            anchors.fill: parent
            source: ringShape
            radius: spill
            color: "white"
        }
        ShaderEffectSource {
            id: blurredOutline
            anchors.centerIn: parent
            width: ring.width + 2 * outlineBlur.spill
            height: ring.height + 2 * outlineBlur.spill
            visible: false
            hideSource: true
            sourceItem: outlineBlur
            sourceRect: Qt.rect(-outlineBlur.spill, -outlineBlur.spill, width, height)
        }
        Rectangle {
            id: lightAlongTheTurn
            width: 16
            height: 256
            visible: false
            layer.enabled: true
            gradient: Gradient {
                GradientStop { position: 0.0; color: DS.alpha(DS.neonGreen, 0.5) }
                GradientStop { position: 0.25; color: "transparent" }
                GradientStop { position: 0.5; color: "transparent" }
                GradientStop { position: 0.75; color: DS.alpha(DS.neonGreen, 0.3) }
                GradientStop { position: 1.0; color: "transparent" }
            }
        }
        ShaderEffect {
            anchors.fill: blurredOutline
            property variant outline: blurredOutline
            property variant gradient: lightAlongTheTurn
            property real startAngle: (glow.spin - 90) * Math.PI / 180
            fragmentShader: "qrc:/qt/qml/Varnel/Phone/shaders/ring.frag.qsb"
        }
    }
}
