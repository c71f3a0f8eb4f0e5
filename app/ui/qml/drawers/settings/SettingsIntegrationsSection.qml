import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel.Adapters
import Varnel.DS

// The MCP integrations section: Figma, Linear and Slack with their health, the custom servers and "Install Enabled".
ColumnLayout {
    id: section

    required property SettingsController drawer

    spacing: 8
    DsText { text: "Add these MCPs to your AI tool for extra capabilities."; font: DS.font(DS.body, 10); color: DS.textTertiary }
    McpRow {
        name: "Figma MCP"
        detail: "Compare UI against Figma designs"
        icon: "paintbrush"
        isOn: section.drawer.enableFigmaMCP
        health: section.drawer.figmaHealth
        onToggled: (on) => section.drawer.enableFigmaMCP = on
    }
    McpRow {
        name: "Linear MCP"
        detail: "Create & track bug tickets"
        icon: "list.bullet.rectangle"
        isOn: section.drawer.enableLinearMCP
        health: section.drawer.linearHealth
        onToggled: (on) => section.drawer.enableLinearMCP = on
    }
    McpRow {
        name: "Slack MCP"
        detail: "Send test reports to Slack"
        icon: "bubble.left.and.bubble.right"
        isOn: section.drawer.enableSlackMCP
        onToggled: (on) => section.drawer.enableSlackMCP = on
    }

    Divider { visible: customRows.count > 0 }
    Repeater {
        id: customRows
        model: section.drawer.customMCPs
        FieldLine {
            id: customRow
            required property int index
            required property string name
            required property string command
            required property bool serverEnabled
            objectName: "customRow" + index
            Layout.fillWidth: true
            Toggle {
                checked: customRow.serverEnabled
                onToggled: section.drawer.setCustomEnabled(customRow.index, checked)
            }
            PlainField {
                objectName: "customName"
                Layout.fillWidth: false
                Layout.preferredWidth: 60
                text: customRow.name
                placeholderText: "Name"
                onTextEdited: section.drawer.setCustomName(customRow.index, text)
            }
            PlainField {
                objectName: "customCommand"
                text: customRow.command
                placeholderText: "Command or URL"
                onTextEdited: section.drawer.setCustomCommand(customRow.index, text)
            }
            IconButton {
                objectName: "removeCustom"
                iconName: "minus.circle.fill"
                iconSize: 12
                iconColor: DS.error
                tileSize: 18
                tileColor: "transparent"
                onClicked: section.drawer.removeCustomMCP(customRow.index)
            }
        }
    }

    RowLayout {
        spacing: 12
        T.Button {
            id: addCustom
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            objectName: "addCustomMCP"
            onClicked: section.drawer.addCustomMCP()
            background: Item {}
            contentItem: Row {
                spacing: 4
                Icon { name: "plus.circle.fill"; size: 11; color: DS.neonPurple; anchors.verticalCenter: parent.verticalCenter }
                DsText { text: "Add Custom MCP"; font: DS.font(DS.body, 11, Font.Medium); color: DS.neonPurple }
            }
        }
        Item { Layout.fillWidth: true }
        GhostButton {
            id: installButton
            objectName: "installEnabled"
            color: DS.textSecondary
            enabled: !section.drawer.isInstalling
            font: DS.font(DS.body, 10, Font.Medium)
            text: "Install Enabled"
            onClicked: section.drawer.installEnabled()
            contentItem: Row {
                spacing: 4
                Spinner { visible: section.drawer.isInstalling; size: 10; anchors.verticalCenter: parent.verticalCenter }
                DsText { text: installButton.text; font: installButton.font; color: installButton.color }
            }
        }
    }
}
