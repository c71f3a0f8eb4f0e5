import QtQuick

// A green check mark with a short bold text ("Key set", "MCP Configured").
Row {
    property string text
    property color tint: DS.neonGreen
    spacing: 3
    Icon { name: "checkmark.circle.fill"; size: 9; color: parent.tint; anchors.verticalCenter: parent.verticalCenter }
    DsText { text: parent.text; font: DS.font(DS.body, 9, Font.Bold); color: parent.tint }
}
