import QtQuick
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects

// The primary action: a solid neon rounded button with dark text and a glow that
// tightens while pressed.
T.Button {
    id: control

    property color color: DS.neonGreen
    property bool isLarge: false
    // 0 at rest, 1 while pressed; eased with DS.quick.
    property real pressAmount: down ? 1 : 0
    Behavior on pressAmount { DsAnimation { motion: DS.quick } }

    font: DS.sans(isLarge ? 14 : 13, isLarge ? Font.Bold : Font.DemiBold)
    leftPadding: isLarge ? 32 : 20
    rightPadding: leftPadding
    topPadding: isLarge ? 12 : 8
    bottomPadding: topPadding
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    focusPolicy: Qt.StrongFocus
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
        Rectangle {
            id: fill
            anchors.fill: parent
            radius: 8
            color: control.color
            visible: false
        }
        // The wide halo, then the glow at rest and the tight glow while pressed, faded
        // into each other rather than re-blurred on every frame.
        DropShadow {
            anchors.fill: fill
            source: fill
            transparentBorder: true
            radius: 40
            samples: 81
            color: DS.alpha(control.color, 0.15)
            cached: true
        }
        DropShadow {
            anchors.fill: fill
            source: fill
            transparentBorder: true
            radius: 20
            samples: 41
            color: DS.alpha(control.color, 0.35)
            opacity: 1 - control.pressAmount
            cached: true
        }
        DropShadow {
            anchors.fill: fill
            source: fill
            transparentBorder: true
            radius: 7
            samples: 15
            color: DS.alpha(control.color, 0.1)
            opacity: control.pressAmount
            cached: true
        }
        FocusRing {
            cornerRadius: 8
            visible: control.visualFocus
        }
    }
}
