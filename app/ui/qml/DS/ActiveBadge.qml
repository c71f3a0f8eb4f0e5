import QtQuick

// The "Active" tag beside a chosen entry, in its accent.
Rectangle {
    property color accent: DS.neonGreen
    implicitWidth: badgeText.implicitWidth + 10
    implicitHeight: badgeText.implicitHeight + 2
    radius: 3
    color: DS.alpha(accent, 0.1)
    DsText { id: badgeText; anchors.centerIn: parent; text: "Active"; font: DS.font(DS.body, 8, Font.Bold); color: parent.accent }
}
