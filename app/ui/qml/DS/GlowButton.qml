import QtQuick

// The primary action: a solid neon rounded button with dark text and a glow that
// tightens while pressed.
PlainButton {
    id: control

    property color color: DS.neonGreen
    property bool isLarge: false
    // 0 at rest, 1 while pressed; eased with DS.quick.
    property real pressAmount: down ? 1 : 0
    Behavior on pressAmount { DsAnimation { motion: DS.quick } }

    font: DS.font(DS.body, isLarge ? 14 : 13, isLarge ? Font.Bold : Font.DemiBold)
    leftPadding: isLarge ? 32 : 20
    rightPadding: leftPadding
    topPadding: isLarge ? 12 : 8
    bottomPadding: topPadding
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    focusPolicy: Qt.StrongFocus
    focusRadius: 8
    // A disabled button is dimmed; Templates already keep it from taking presses.
    opacity: enabled ? 1 : 0.4
    scale: 1 - 0.03 * pressAmount

    contentItem: DsText {
        text: control.text
        font: control.font
        color: DS.bg950
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Item {
        // The wide halo, then the glow at rest and the tight glow while pressed, faded
        // into each other rather than blurred again on every frame.
        BlurredShadow {
            anchors.fill: fill
            source: fill
            radius: 40
            color: DS.alpha(control.color, 0.15)
        }
        BlurredShadow {
            anchors.fill: fill
            source: fill
            radius: 20
            color: DS.alpha(control.color, 0.35)
            opacity: 1 - control.pressAmount
        }
        BlurredShadow {
            anchors.fill: fill
            source: fill
            radius: 7
            color: DS.alpha(control.color, 0.1)
            opacity: control.pressAmount
        }
        Rectangle {
            id: fill
            anchors.fill: parent
            radius: 8
            color: control.color
        }
    }
}
