import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel.Adapters
import Varnel.DS

// The General section: the API key, the Claude CLI, dev mode and its project, the model, the turns, auto-approval and System Status.
ColumnLayout {
    id: section

    required property SettingsController drawer
    // "Open System Status".
    signal systemStatusRequested

    spacing: 12

    LabeledRow {
        label: "Anthropic API Key"
        Column {
            width: parent.width
            spacing: 6
            FieldLine {
                PlainField {
                    objectName: "generalKeyField"
                    text: section.drawer.anthropicAPIKey
                    echoMode: TextInput.Password
                    placeholderText: section.drawer.keyPlaceholder
                    onTextEdited: section.drawer.anthropicAPIKey = text
                }
                Icon {
                    visible: section.drawer.anthropicAPIKey.length > 0
                    name: "checkmark.circle.fill"
                    size: 12
                    color: DS.neonGreen
                }
            }
            ApiKeyNotice {
                objectName: "generalKeyNotice"
                width: parent.width
                text: section.drawer.apiKeyStoreFailure
            }
        }
    }
    LabeledRow {
        label: "Claude CLI Path"
        FieldLine {
            PlainField {
                objectName: "claudePathField"
                text: section.drawer.claudeCLIPath
                placeholderText: "Path to claude binary"
                onTextEdited: section.drawer.claudeCLIPath = text
            }
            TextButton {
                objectName: "autoButton"
                text: "Auto"
                enabled: !section.drawer.isFindingClaude
                onClicked: section.drawer.autoDetectClaude()
            }
        }
    }
    LabeledRow {
        label: "Dev Mode"
        Toggle {
            objectName: "devModeToggle"
            text: "Read source code for root cause analysis"
            font: DS.font(DS.body, 11)
            checked: section.drawer.devModeEnabled
            onToggled: section.drawer.devModeEnabled = checked
        }
    }
    LabeledRow {
        objectName: "projectPathRow"
        visible: section.drawer.devModeEnabled
        label: "Project Path"
        FieldLine {
            PlainField {
                objectName: "projectPathField"
                text: section.drawer.projectPath
                placeholderText: "Select your iOS project"
                onTextEdited: section.drawer.projectPath = text
            }
            TextButton {
                objectName: "browseProjectFolder"
                text: "Browse"
                tint: DS.neonGreen
                onClicked: section.drawer.browseProjectFolder()
            }
        }
    }
    LabeledRow {
        label: "Agent Model"
        SegmentedPicker {
            model: section.drawer.modelNames
            currentIndex: section.drawer.selectedModelIndex
            onActivated: (index) => section.drawer.selectedModelIndex = index
        }
    }
    LabeledRow {
        label: "Max Turns: " + section.drawer.maxTurns
        T.Slider {
            id: turns
            objectName: "maxTurnsSlider"
            width: parent.width
            implicitHeight: 18
            from: 50
            to: 300
            stepSize: 10
            snapMode: T.Slider.SnapAlways
            value: section.drawer.maxTurns
            onMoved: section.drawer.maxTurns = value
            background: Rectangle {
                y: (turns.height - height) / 2
                width: turns.width
                height: 4
                radius: 2
                color: DS.bg700
                Rectangle { width: turns.visualPosition * parent.width; height: parent.height; radius: 2; color: DS.neonGreen }
            }
            handle: Rectangle {
                x: turns.visualPosition * (turns.width - width)
                y: (turns.height - height) / 2
                width: 14
                height: 14
                radius: 7
                color: "white"
            }
        }
    }
    LabeledRow {
        label: "Auto-approve fixes"
        Toggle {
            checked: section.drawer.autoApproveFixes
            onToggled: section.drawer.autoApproveFixes = checked
        }
    }
    // The setup checklist and its planned fixes (also Ctrl+Shift+S from the menu).
    LabeledRow {
        label: "Setup"
        TextButton {
            objectName: "openSystemStatus"
            text: "Open System Status"
            tint: DS.neonBlue
            onClicked: section.systemStatusRequested()
        }
    }
}
