import QtQuick
import QtQuick.Layouts
import Varnel.DS

// A switchable MCP server with its health dot.
RowLayout {
    id: mcp
    property string name
    property string detail
    property string icon
    property bool isOn
    property var health: null
    signal toggled(bool on)
    Layout.fillWidth: true
    spacing: 8
    Icon {
        Layout.preferredWidth: 18
        name: mcp.icon
        size: 11
        color: mcp.isOn ? DS.neonGreen : DS.textTertiary
    }
    ColumnLayout {
        spacing: 1
        Row {
            spacing: 4
            DsText { text: mcp.name; font: DS.font(DS.body, 11, Font.Medium); color: DS.textPrimary }
            StatusOrb {
                objectName: "healthDot"
                anchors.verticalCenter: parent.verticalCenter
                visible: mcp.health !== null && mcp.health !== undefined
                size: 5
                color: !visible ? DS.neonGreen
                     : mcp.health.state === "ready" ? DS.neonGreen
                     : mcp.health.state === "warning" ? DS.neonAmber : DS.neonRed
            }
        }
        DsText { text: mcp.detail; font: DS.font(DS.body, 9); color: DS.textTertiary }
    }
    Item { Layout.fillWidth: true }
    Toggle {
        objectName: "toggle_" + mcp.name
        checked: mcp.isOn
        onToggled: mcp.toggled(checked)
    }
}
