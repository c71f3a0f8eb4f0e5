pragma Singleton
import QtQuick
import Varnel.DS

// The application's visual tokens: colours, fonts and animations, read by name.
QtObject {
    // Colours
    readonly property color bg950: Qt.rgba(0.024, 0.031, 0.047, 1)
    readonly property color bg900: Qt.rgba(0.039, 0.055, 0.078, 1)
    readonly property color bg800: Qt.rgba(0.067, 0.094, 0.133, 1)
    readonly property color bg700: Qt.rgba(0.102, 0.137, 0.196, 1)

    readonly property color neonGreen: Qt.rgba(0.133, 0.773, 0.369, 1)
    readonly property color neonBlue: Qt.rgba(0.231, 0.51, 0.965, 1)
    readonly property color neonPurple: Qt.rgba(0.659, 0.333, 0.969, 1)
    readonly property color neonPink: Qt.rgba(0.925, 0.282, 0.6, 1)
    readonly property color neonAmber: Qt.rgba(0.961, 0.62, 0.043, 1)
    readonly property color neonRed: Qt.rgba(0.937, 0.267, 0.267, 1)
    readonly property color error: neonRed

    // Tints are the neon colour itself at 0.12, so what lies beneath shows through.
    readonly property color accentDim: alpha(neonGreen, 0.12)
    readonly property color errorDim: alpha(neonRed, 0.12)
    readonly property color warningDim: alpha(neonAmber, 0.12)
    readonly property color infoDim: alpha(neonBlue, 0.12)
    readonly property color purpleDim: alpha(neonPurple, 0.12)

    readonly property color textPrimary: Qt.rgba(0.886, 0.91, 0.941, 1)
    // White at an opacity takes on the tone of the surface beneath.
    readonly property color textSecondary: Qt.rgba(1, 1, 1, 0.5)
    readonly property color textTertiary: Qt.rgba(1, 1, 1, 0.3)
    readonly property color textGhost: Qt.rgba(1, 1, 1, 0.15)
    // The platform's standard colours in their dark appearance, for the few rows that use
    // them instead of the neon tokens.
    readonly property color standardBlue: Qt.rgba(0.039, 0.518, 1, 1)
    readonly property color standardPurple: Qt.rgba(0.749, 0.353, 0.949, 1)
    readonly property color standardGreen: Qt.rgba(0.188, 0.82, 0.345, 1)
    readonly property color standardOrange: Qt.rgba(1, 0.624, 0.039, 1)
    readonly property color standardRed: Qt.rgba(1, 0.271, 0.227, 1)
    readonly property color standardSecondary: Qt.rgba(0.922, 0.922, 0.961, 0.6)
    readonly property color borderSubtle: Qt.rgba(1, 1, 1, 0.06)
    readonly property color borderHover: Qt.rgba(1, 1, 1, 0.12)

    // Fonts: one family from the system's packages, so every machine draws the same.
    readonly property string sansFamily: "M PLUS 2"
    readonly property string monoFamily: "M PLUS 1 Code"
    // Emoji in runner titles, tool groups and reports, in colour (scripts/setup installs it).
    readonly property string emojiFamily: "Noto Color Emoji"
    Component.onCompleted: FontFallback.prefer([sansFamily, monoFamily], emojiFamily)

    readonly property font titleMedium: Qt.font({ family: sansFamily, pixelSize: 16, weight: Font.DemiBold })
    readonly property font body: Qt.font({ family: sansFamily, pixelSize: 13, weight: Font.Normal })
    readonly property font bodySmall: Qt.font({ family: sansFamily, pixelSize: 12, weight: Font.Normal })
    readonly property font caption: Qt.font({ family: sansFamily, pixelSize: 11, weight: Font.Normal })
    readonly property font captionSmall: Qt.font({ family: sansFamily, pixelSize: 10, weight: Font.Medium })
    readonly property font mono: Qt.font({ family: monoFamily, pixelSize: 12, weight: Font.Normal })
    readonly property font monoSmall: Qt.font({ family: monoFamily, pixelSize: 11, weight: Font.Normal })

    // Animations: {duration in ms, bezierCurve}; DsAnimation applies one.
    readonly property var phaseTransition: Motion.spring(0.5, 0.85)
    readonly property var springSnappy: Motion.spring(0.25, 0.85)
    readonly property var springGentle: Motion.spring(0.35, 0.8)
    readonly property var drawerSlide: Motion.spring(0.25, 0.92)
    readonly property var quick: Motion.easeOut(0.15)

    // Every duration is multiplied by this; tests set it to 0 to see end states at once.
    property real animationScale: 1

    // The colour seen through `opacity`: a colour that is already translucent grows fainter
    // still, as a view's opacity multiplies its content's.
    function alpha(c, opacity) {
        return Qt.rgba(c.r, c.g, c.b, c.a * opacity)
    }

    // The one way a text gets a font: the family and design of `role` (a font token above),
    // at `pixelSize` and `weight` when given, with `extra` font properties (letterSpacing,
    // capitalization, strikeout, preferShaping). Setting `font.pixelSize` or `font.weight`
    // beside a `font:` binding replaces the whole font, whose family then falls back to the
    // system's; a size or weight given here keeps the family.
    function font(role, pixelSize, weight, extra) {
        let chosen = { pixelSize: pixelSize === undefined ? role.pixelSize : pixelSize,
                       weight: weight === undefined ? role.weight : weight }
        for (let key in extra)
            chosen[key] = extra[key]
        chosen.family = role.family
        return Qt.font(chosen)
    }

    // The layout `text` needs. Both design families class the middle dot "·" as a combining
    // mark: shaped, it gets no width and is drawn over the space before it or, alone, not at
    // all. A text holding one is laid out unshaped, where the dot keeps its own width; such a
    // text loses only its kerning. For `font`'s `extra`.
    function layoutFor(text) {
        return { preferShaping: text.indexOf("\u00b7") < 0 }
    }

    // The token of a DsColor value handed over by a model.
    function color(value) {
        switch (value) {
        case DsColor.NeonGreen: return neonGreen
        case DsColor.NeonBlue: return neonBlue
        case DsColor.NeonPurple: return neonPurple
        case DsColor.NeonPink: return neonPink
        case DsColor.NeonAmber: return neonAmber
        case DsColor.NeonRed: return neonRed
        case DsColor.TextPrimary: return textPrimary
        case DsColor.TextSecondary: return textSecondary
        case DsColor.TextTertiary: return textTertiary
        case DsColor.StandardBlue: return standardBlue
        case DsColor.StandardPurple: return standardPurple
        case DsColor.StandardGreen: return standardGreen
        case DsColor.StandardOrange: return standardOrange
        case DsColor.StandardRed: return standardRed
        case DsColor.StandardSecondary: return standardSecondary
        default: return textGhost
        }
    }

    // The one look of a test case's status (its raw value: pending, running, pass, fail,
    // warn or skip), from StatusLook.
    function statusColor(status) {
        return color(StatusLook.color(status))
    }

    function railIcon(status) {
        return StatusLook.railIcon(status)
    }

    function cardIcon(status) {
        return StatusLook.cardIcon(status)
    }
}
