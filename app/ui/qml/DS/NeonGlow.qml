import QtQuick

// A bright inner glow in `color` with a wider, fainter halo around its content.
DoubleShadow {
    property color color: DS.neonGreen
    property real radius: 6
    property real intensity: 0.3

    innerColor: DS.alpha(color, intensity)
    innerRadius: radius
    outerColor: DS.alpha(color, intensity * 0.4)
    outerRadius: radius * 2
}
