import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The AI section: the CLI agents detected here with their MCP and skills installs, the command any tool can add, the Anthropic API and its model.
ColumnLayout {
    id: section

    required property SettingsController drawer

    spacing: 12

    RowLayout {
        spacing: 6
        CapsLabel { text: "CLI AGENTS" }
        DsText { text: "Detected on this machine"; font: DS.font(DS.body, 9); color: DS.textGhost }
        Item { Layout.fillWidth: true }
        IconButton {
            objectName: "refreshTools"
            iconName: "arrow.clockwise"
            iconSize: 9
            iconColor: DS.textTertiary
            tileSize: 18
            tileColor: "transparent"
            onClicked: section.drawer.refreshTools()
        }
    }

    Repeater {
        model: section.drawer.tools

        Rectangle {
            id: toolCard
            required property string toolId
            required property string name
            required property string icon
            required property string configPath
            required property bool isSelected
            required property bool hasMCP
            required property bool hasSkills
            required property bool installing
            required property string failure
            objectName: "tool_" + toolId
            Layout.fillWidth: true
            implicitHeight: toolColumn.implicitHeight + 20
            radius: 6
            color: isSelected ? DS.alpha(DS.neonGreen, 0.04) : DS.alpha(DS.bg700, 0.5)
            border.width: 0.5
            border.color: isSelected ? DS.alpha(DS.neonGreen, 0.2) : DS.borderSubtle

            TapHandler { onTapped: section.drawer.chooseTool(toolCard.toolId) }

            ColumnLayout {
                id: toolColumn
                anchors.fill: parent
                anchors.margins: 10
                spacing: 6
                RowLayout {
                    spacing: 10
                    Icon {
                        name: toolCard.isSelected ? "checkmark.circle.fill" : "circle"
                        size: 14
                        color: toolCard.isSelected ? DS.neonGreen : DS.textGhost
                    }
                    ColumnLayout {
                        spacing: 2
                        RowLayout {
                            spacing: 6
                            Icon { name: toolCard.icon; size: 10; color: DS.textSecondary }
                            DsText { text: toolCard.name; font: DS.font(DS.body, 12, Font.DemiBold); color: DS.textPrimary }
                            ActiveBadge { visible: toolCard.isSelected }
                        }
                        DsText {
                            Layout.fillWidth: true
                            text: toolCard.configPath
                            font: DS.font(DS.mono, 9)
                            color: DS.textGhost
                            elide: Text.ElideMiddle
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
                RowLayout {
                    spacing: 6
                    Item { implicitWidth: 24 }
                    PillButton {
                        objectName: "installMCP_" + toolCard.toolId
                        visible: !toolCard.hasMCP
                        enabled: !toolCard.installing
                        text: "Install MCP"
                        onClicked: section.drawer.installMCP(toolCard.toolId)
                    }
                    CheckLabel { visible: toolCard.hasMCP; text: "MCP Configured" }
                    PillButton {
                        objectName: "installSkill_" + toolCard.toolId
                        visible: !toolCard.hasSkills
                        enabled: !toolCard.installing
                        text: "Install Skills"
                        fill: DS.alpha(DS.neonBlue, 0.12)
                        ink: DS.neonBlue
                        onClicked: section.drawer.installSkill(toolCard.toolId)
                    }
                    CheckLabel { visible: toolCard.hasSkills; text: "Skills"; tint: DS.neonBlue }
                    Spinner { visible: toolCard.installing; size: 10 }
                    Item { Layout.fillWidth: true }
                }
                DsText {
                    objectName: "installFailure_" + toolCard.toolId
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    visible: toolCard.failure.length > 0
                    text: toolCard.failure
                    font: DS.font(DS.body, 9, Font.Medium)
                    color: DS.neonRed
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }

    RowLayout {
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        spacing: 8
        Icon { name: "plus.circle"; size: 10; color: DS.textTertiary }
        DsText { text: "Add to any tool:"; font: DS.font(DS.body, 10); color: DS.textTertiary }
        DsText {
            objectName: "stableCommand"
            Layout.fillWidth: true
            text: section.drawer.stableTessikPath.length > 0 ? section.drawer.stableTessikPath : "TessikMCP not found"
            font: DS.font(DS.mono, 10)
            color: section.drawer.stableTessikPath.length > 0 ? DS.neonGreen : DS.textGhost
            elide: Text.ElideMiddle
        }
        IconButton {
            objectName: "copyCommand"
            enabled: section.drawer.stableTessikPath.length > 0
            iconName: "doc.on.doc"
            iconSize: 9
            iconColor: DS.textTertiary
            tileSize: 18
            tileColor: "transparent"
            onClicked: section.drawer.copyStableTessikPath()
        }
    }

    Divider {}

    RowLayout {
        spacing: 6
        CapsLabel { text: "API PROVIDERS" }
        DsText { text: "Use API keys directly — no CLI needed"; font: DS.font(DS.body, 9); color: DS.textGhost }
    }

    ApiProviderRow {
        objectName: "anthropicProvider"
        name: "Anthropic (Claude)"
        icon: "bolt.fill"
        accent: DS.neonGreen
        key: section.drawer.anthropicAPIKey
        placeholder: section.drawer.keyPlaceholder
        notice: section.drawer.apiKeyStoreFailure
        isSelected: section.drawer.anthropicSelected
        onSelected: section.drawer.chooseAnthropicAPI()
        onKeyEdited: (key) => section.drawer.anthropicAPIKey = key
    }

    Divider { visible: section.drawer.showsModelPicker }
    ColumnLayout {
        objectName: "modelBlock"
        visible: section.drawer.showsModelPicker
        spacing: 4
        CapsLabel { text: "MODEL" }
        SegmentedPicker {
            model: section.drawer.modelNames
            currentIndex: section.drawer.selectedModelIndex
            onActivated: (index) => section.drawer.selectedModelIndex = index
        }
    }
}
