import QtQuick

// A button that is only its text, tinted.
PlainButton {
    id: textButton
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    property color tint: DS.neonBlue
    opacity: enabled ? 1 : 0.5
    contentItem: DsText { text: textButton.text; font: DS.font(DS.body, 10, Font.DemiBold); color: textButton.tint }
    background: Item {}
}
