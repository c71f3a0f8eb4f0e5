import QtQuick

// A small pill-shaped button with bold text.
PlainButton {
    id: pill
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    property color fill: DS.neonGreen
    property color ink: DS.bg950
    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    focusRadius: height / 2
    opacity: enabled ? 1 : 0.5
    contentItem: DsText { text: pill.text; font: DS.font(DS.body, 9, Font.Bold); color: pill.ink }
    background: Rectangle { radius: height / 2; color: pill.fill }
}
