import QtQuick
import QtQuick.Templates as T

// An on/off switch with its label on the right.
T.Switch {
    id: control

    font: DS.body
    spacing: 8
    implicitWidth: implicitIndicatorWidth + (text.length > 0 ? spacing + implicitContentWidth : 0)
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight)
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.4

    indicator: Rectangle {
        implicitWidth: 32
        implicitHeight: 18
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? DS.neonGreen : DS.bg700
        border.color: control.checked ? "transparent" : DS.borderHover
        border.width: 0.5
        Behavior on color { DsAnimation { motion: DS.quick } }

        Rectangle {
            width: 14
            height: 14
            radius: 7
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: control.down ? DS.textPrimary : "white"
            Behavior on x { DsAnimation { motion: DS.springSnappy } }
        }

        FocusRing {
            cornerRadius: parent.radius
            visible: control.visualFocus
        }
    }

    contentItem: DsText {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: DS.textPrimary
        verticalAlignment: Text.AlignVCenter
        visible: control.text.length > 0
    }
}
