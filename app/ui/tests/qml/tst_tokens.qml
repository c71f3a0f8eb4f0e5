import QtQuick
import QtTest
import Varnel.DS

TestCase {
    name: "Tokens"

    function compareColor(actual, r, g, b, a, tag) {
        fuzzyCompare(actual.r, r, 0.002, tag + " red")
        fuzzyCompare(actual.g, g, 0.002, tag + " green")
        fuzzyCompare(actual.b, b, 0.002, tag + " blue")
        fuzzyCompare(actual.a, a, 0.002, tag + " opacity")
    }

    function test_error_is_neon_red() {
        verify(Qt.colorEqual(DS.error, DS.neonRed))
        compareColor(DS.neonRed, 0.937, 0.267, 0.267, 1, "neonRed")
    }

    function test_tint_is_its_neon_at_0_12_data() {
        return [
            { tag: "accentDim", tint: DS.accentDim, neon: DS.neonGreen },
            { tag: "errorDim", tint: DS.errorDim, neon: DS.neonRed },
            { tag: "warningDim", tint: DS.warningDim, neon: DS.neonAmber },
            { tag: "infoDim", tint: DS.infoDim, neon: DS.neonBlue },
            { tag: "purpleDim", tint: DS.purpleDim, neon: DS.neonPurple },
        ]
    }

    function test_tint_is_its_neon_at_0_12(data) {
        compareColor(data.tint, data.neon.r, data.neon.g, data.neon.b, 0.12, data.tag)
    }

    function test_white_levels_data() {
        return [
            { tag: "textSecondary", color: DS.textSecondary, opacity: 0.5 },
            { tag: "textTertiary", color: DS.textTertiary, opacity: 0.3 },
            { tag: "textGhost", color: DS.textGhost, opacity: 0.15 },
            { tag: "borderSubtle", color: DS.borderSubtle, opacity: 0.06 },
            { tag: "borderHover", color: DS.borderHover, opacity: 0.12 },
        ]
    }

    function test_white_levels(data) {
        compareColor(data.color, 1, 1, 1, data.opacity, data.tag)
    }

    // An opacity over a colour that is already translucent multiplies (textGhost is 0.15):
    // the pending rail pill, a selected pending card and the disabled send arrow.
    function test_alpha_multiplies_opacities_data() {
        return [
            { tag: "opaque", color: DS.neonGreen, opacity: 0.4, a: 0.4 },
            { tag: "textGhost", color: DS.textGhost, opacity: 0.5, a: 0.075 },
            { tag: "textTertiary", color: DS.textTertiary, opacity: 0.4, a: 0.12 },
            { tag: "a tint", color: DS.accentDim, opacity: 0.5, a: 0.06 },
        ]
    }

    function test_alpha_multiplies_opacities(data) {
        compareColor(DS.alpha(data.color, data.opacity), data.color.r, data.color.g, data.color.b, data.a, data.tag)
    }

    function test_text_primary_is_opaque_not_white() {
        compareColor(DS.textPrimary, 0.886, 0.91, 0.941, 1, "textPrimary")
    }

    function test_font_tokens_data() {
        return [
            { tag: "titleMedium", font: DS.titleMedium, size: 16, weight: Font.DemiBold, family: DS.sansFamily },
            { tag: "body", font: DS.body, size: 13, weight: Font.Normal, family: DS.sansFamily },
            { tag: "bodySmall", font: DS.bodySmall, size: 12, weight: Font.Normal, family: DS.sansFamily },
            { tag: "caption", font: DS.caption, size: 11, weight: Font.Normal, family: DS.sansFamily },
            { tag: "captionSmall", font: DS.captionSmall, size: 10, weight: Font.Medium, family: DS.sansFamily },
            { tag: "mono", font: DS.mono, size: 12, weight: Font.Normal, family: DS.monoFamily },
            { tag: "monoSmall", font: DS.monoSmall, size: 11, weight: Font.Normal, family: DS.monoFamily },
        ]
    }

    function test_font_tokens(data) {
        compare(data.font.pixelSize, data.size)
        compare(data.font.weight, data.weight)
        compare(data.font.family, data.family)
    }

    // A font by role keeps the role's family and design whatever size, weight or extra is given;
    // what is not given is the role's.
    function test_font_by_role_data() {
        return [
            { tag: "the role alone", font: DS.font(DS.caption), size: 11, weight: Font.Normal, family: DS.sansFamily, spacing: 0 },
            { tag: "a size", font: DS.font(DS.captionSmall, 9), size: 9, weight: Font.Medium, family: DS.sansFamily, spacing: 0 },
            { tag: "a size and weight", font: DS.font(DS.body, 16, Font.Bold), size: 16, weight: Font.Bold, family: DS.sansFamily, spacing: 0 },
            { tag: "monospaced", font: DS.font(DS.mono, 9, Font.Bold), size: 9, weight: Font.Bold, family: DS.monoFamily, spacing: 0 },
            { tag: "extra", font: DS.font(DS.body, 10, Font.DemiBold, { letterSpacing: 0.5 }), size: 10, weight: Font.DemiBold, family: DS.sansFamily, spacing: 0.5 },
            { tag: "an extra family is not taken", font: DS.font(DS.mono, 10, Font.Normal, { family: "DejaVu Sans" }), size: 10, weight: Font.Normal, family: DS.monoFamily, spacing: 0 },
        ]
    }

    function test_font_by_role(data) {
        compare(data.font.family, data.family)
        compare(data.font.pixelSize, data.size)
        compare(data.font.weight, data.weight)
        compare(data.font.letterSpacing, data.spacing)
    }

    Component {
        id: sample
        DsText { text: "Sample" }
    }

    // The fonts come from the system's packages; without them every machine would
    // substitute its own and the screenshots would differ.
    function test_font_families_are_installed() {
        var sans = createTemporaryObject(sample, this, { font: DS.body })
        compare(sans.fontInfo.family, DS.sansFamily)
        var light = createTemporaryObject(sample, this, { font: DS.font(DS.body, 36, Font.ExtraLight) })
        compare(light.fontInfo.weight, Font.ExtraLight)
        var mono = createTemporaryObject(sample, this, { font: DS.mono })
        compare(mono.fontInfo.family, DS.monoFamily)
    }

    function test_animations() {
        compare(DS.quick.duration, 150)
        compare(DS.quick.bezierCurve, [0, 0, 0.58, 1, 1, 1])
        // Stiffer, better damped springs settle sooner.
        verify(DS.drawerSlide.duration > 0)
        verify(DS.drawerSlide.duration < DS.springGentle.duration)
        verify(DS.springGentle.duration < DS.phaseTransition.duration)
        compare(DS.drawerSlide.bezierCurve.length % 6, 0)
        compare(DS.drawerSlide.bezierCurve[DS.drawerSlide.bezierCurve.length - 1], 1)
    }

    function test_status_colours_data() {
        return [
            { tag: "pending", color: DS.textGhost },
            { tag: "running", color: DS.neonBlue },
            { tag: "pass", color: DS.neonGreen },
            { tag: "fail", color: DS.neonRed },
            { tag: "warn", color: DS.neonAmber },
            { tag: "skip", color: DS.neonAmber },
        ]
    }

    function test_status_colours(data) {
        verify(Qt.colorEqual(DS.statusColor(data.tag), data.color))
    }

    function test_warn_and_skip_look_the_same() {
        compare(DS.railIcon("warn"), DS.railIcon("skip"))
        compare(DS.cardIcon("warn"), DS.cardIcon("skip"))
    }

    function test_ds_colour_values() {
        verify(Qt.colorEqual(DS.color(DsColor.NeonPink), DS.neonPink))
        verify(Qt.colorEqual(DS.color(DsColor.TextGhost), DS.textGhost))
        compare(AppPhase.Briefing, 0)
        compare(AppPhase.Live, 1)
        compare(AppPhase.Debrief, 2)
    }
}
