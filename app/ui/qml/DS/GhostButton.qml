import QtQuick

// The secondary action: a dark outlined rounded button with coloured text that turns
// light on a lighter fill while pressed.
PlainButton {
    id: control

    property color color: DS.neonGreen

    font: DS.font(DS.body, 12, Font.DemiBold)
    leftPadding: 14
    rightPadding: 14
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    focusPolicy: Qt.StrongFocus
    focusRadius: 6
    opacity: enabled ? 1 : 0.4

    contentItem: DsText {
        text: control.text
        font: control.font
        color: control.down ? DS.textPrimary : control.color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        Behavior on color { DsAnimation { motion: DS.quick } }
    }

    background: Rectangle {
        radius: 6
        color: control.down ? DS.bg700 : DS.bg800
        border.color: DS.borderSubtle
        border.width: 0.5
        Behavior on color { DsAnimation { motion: DS.quick } }
    }
}
