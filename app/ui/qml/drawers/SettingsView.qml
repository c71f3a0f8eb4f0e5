import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel.DS

// The settings drawer's content: five collapsible sections, at most one open. Each showing
// detects the AI tools and checks the MCP servers again; the rules live in the controller.
Rectangle {
    id: view

    required property var drawer
    required property var feedback
    // The General section's "Open System Status".
    signal systemStatusRequested
    property string initialSection: ""

    color: DS.bg900
    Component.onCompleted: drawer.appear(initialSection)
    Component.onDestruction: drawer.disappear()

    // ---- shared pieces ----

    component Caps: DsText {
        font: Qt.font({ family: DS.sansFamily, pixelSize: 9, weight: Font.Bold, letterSpacing: 0.8 })
        color: DS.textTertiary
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: DS.borderHover
    }

    component CheckLabel: Row {
        property string text
        property color tint: DS.neonGreen
        spacing: 3
        Icon { name: "checkmark.circle.fill"; size: 9; color: parent.tint; anchors.verticalCenter: parent.verticalCenter }
        DsText { text: parent.text; font: DS.sans(9, Font.Bold); color: parent.tint }
    }

    component Pill: T.Button {
        id: pill
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        property color fill: DS.neonGreen
        property color ink: DS.bg950
        leftPadding: 8
        rightPadding: 8
        topPadding: 3
        bottomPadding: 3
        opacity: enabled ? 1 : 0.5
        contentItem: DsText { text: pill.text; font: DS.sans(9, Font.Bold); color: pill.ink }
        background: Rectangle { radius: height / 2; color: pill.fill }
    }

    component Badge: Rectangle {
        property color accent: DS.neonGreen
        implicitWidth: badgeText.implicitWidth + 10
        implicitHeight: badgeText.implicitHeight + 2
        radius: 3
        color: DS.alpha(accent, 0.1)
        DsText { id: badgeText; anchors.centerIn: parent; text: "Active"; font: DS.sans(8, Font.Bold); color: parent.accent }
    }

    // settingsRow: a small capitalised label above its control.
    component SettingsRow: ColumnLayout {
        property string label
        default property alias content: holder.data
        Layout.fillWidth: true
        spacing: 4
        DsText {
            text: parent.label.toUpperCase()
            font: Qt.font({ family: DS.sansFamily, pixelSize: 10, weight: Font.DemiBold, letterSpacing: 0.5 })
            color: DS.textTertiary
        }
        Item {
            id: holder
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
        }
    }

    // settingsField: a control line drawn as one input field.
    component SettingsField: Rectangle {
        default property alias content: line.data
        width: parent ? parent.width : implicitWidth
        implicitHeight: line.implicitHeight + 14
        radius: 6
        color: DS.bg700
        border.color: DS.borderSubtle
        border.width: 0.5
        RowLayout {
            id: line
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 6
        }
    }

    component PlainField: T.TextField {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: 100
        implicitHeight: Math.max(contentHeight, 16)
        padding: 0
        font: DS.monoSmall
        color: DS.textPrimary
        placeholderTextColor: DS.textGhost
        selectionColor: DS.alpha(DS.neonGreen, 0.35)
        verticalAlignment: TextInput.AlignVCenter
        DsText {
            anchors.verticalCenter: parent.verticalCenter
            text: parent.placeholderText
            font: parent.font
            color: parent.placeholderTextColor
            visible: parent.text.length === 0 && !parent.activeFocus
            elide: Text.ElideRight
            width: parent.width
        }
    }

    component TextButton: T.Button {
        id: textButton
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        property color tint: DS.neonBlue
        opacity: enabled ? 1 : 0.5
        contentItem: DsText { text: textButton.text; font: DS.sans(10, Font.DemiBold); color: textButton.tint }
        background: Item {}
    }

    // mcpRow: a switchable server with its health dot.
    component McpRow: RowLayout {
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
                DsText { text: mcp.name; font: DS.sans(11, Font.Medium); color: DS.textPrimary }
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
            DsText { text: mcp.detail; font: DS.sans(9); color: DS.textTertiary }
        }
        Item { Layout.fillWidth: true }
        Toggle {
            objectName: "toggle_" + mcp.name
            checked: mcp.isOn
            onToggled: mcp.toggled(checked)
        }
    }

    // apiProviderRow: a provider chosen by its radio mark, with its masked key.
    component ApiProviderRow: Rectangle {
        id: provider
        property string name
        property string icon
        property color accent: DS.neonGreen
        property string key
        property string placeholder
        property bool isSelected
        signal selected
        signal keyEdited(string key)
        Layout.fillWidth: true
        implicitHeight: providerColumn.implicitHeight + 20
        radius: 6
        color: isSelected ? DS.alpha(accent, 0.04) : DS.alpha(DS.bg700, 0.5)
        border.width: 0.5
        border.color: isSelected ? DS.alpha(accent, 0.2) : DS.borderSubtle
        ColumnLayout {
            id: providerColumn
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6
            RowLayout {
                spacing: 10
                Icon {
                    objectName: "providerRadio"
                    name: provider.isSelected ? "checkmark.circle.fill" : "circle"
                    size: 14
                    color: provider.isSelected ? provider.accent : DS.textGhost
                    TapHandler { onTapped: provider.selected() }
                }
                Icon { name: provider.icon; size: 10; color: provider.accent }
                DsText { text: provider.name; font: DS.sans(12, Font.DemiBold); color: DS.textPrimary }
                Badge { visible: provider.isSelected; accent: provider.accent }
                Item { Layout.fillWidth: true }
                CheckLabel { visible: provider.key.length > 0; text: "Key set" }
            }
            // Always shown and editable (a bare template field had no height: no box, no focus).
            TextField {
                objectName: "providerKeyField"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                text: provider.key
                placeholderText: provider.placeholder
                echoMode: TextInput.Password
                font: DS.monoSmall
                topPadding: 6
                bottomPadding: 6
                onTextEdited: provider.keyEdited(text)
            }
        }
    }

    // ---- the drawer ----

    Flickable {
        id: scroller
        objectName: "settingsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: stack.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: stack
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 10

            Repeater {
                model: view.drawer.sections

                Rectangle {
                    id: card
                    required property var modelData
                    readonly property bool expanded: view.drawer.expandedSection === modelData.id
                    objectName: "section_" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: cardColumn.implicitHeight
                    radius: 10
                    color: DS.alpha(DS.bg800, 0.5)
                    border.width: 0.5
                    border.color: expanded ? DS.alpha(DS.neonGreen, 0.1) : DS.borderSubtle
                    clip: true

                    ColumnLayout {
                        id: cardColumn
                        width: parent.width
                        spacing: 0

                        T.Button {
                            implicitWidth: implicitContentWidth + leftPadding + rightPadding
                            implicitHeight: implicitContentHeight + topPadding + bottomPadding
                            objectName: "header_" + card.modelData.id
                            Layout.fillWidth: true
                            leftPadding: 12
                            rightPadding: 12
                            topPadding: 10
                            bottomPadding: 10
                            onClicked: view.drawer.toggleSection(card.modelData.id)
                            background: Item {}
                            contentItem: RowLayout {
                                spacing: 8
                                Icon {
                                    Layout.preferredWidth: 18
                                    name: card.modelData.icon
                                    size: 11
                                    weight: Font.Medium
                                    color: card.expanded ? DS.neonGreen : DS.textTertiary
                                }
                                DsText {
                                    text: card.modelData.title
                                    font: DS.sans(13, Font.Medium)
                                    color: card.expanded ? DS.textPrimary : DS.textSecondary
                                }
                                Item { Layout.fillWidth: true }
                                Icon {
                                    name: card.expanded ? "chevron.down" : "chevron.right"
                                    size: 9
                                    weight: Font.Bold
                                    color: DS.textGhost
                                }
                            }
                        }

                        Loader {
                            objectName: "content_" + card.modelData.id
                            Layout.fillWidth: true
                            Layout.leftMargin: 12
                            Layout.rightMargin: 12
                            Layout.bottomMargin: 12
                            active: card.expanded
                            visible: active
                            opacity: active ? 1 : 0
                            Behavior on opacity { DsAnimation { motion: DS.quick } }
                            sourceComponent: card.modelData.id === "ai_provider" ? aiSection
                                           : card.modelData.id === "general" ? generalSection
                                           : card.modelData.id === "knowledge" ? knowledgeSection
                                           : card.modelData.id === "integrations" ? integrationsSection
                                           : card.modelData.id === "about" ? aboutSection : null
                        }
                    }
                }
            }
        }
    }

    // ---- AI configuration ----

    Component {
        id: aiSection
        ColumnLayout {
            spacing: 12

            RowLayout {
                spacing: 6
                Caps { text: "CLI AGENTS" }
                DsText { text: "Detected on this machine"; font: DS.sans(9); color: DS.textGhost }
                Item { Layout.fillWidth: true }
                IconButton {
                    objectName: "refreshTools"
                    iconName: "arrow.clockwise"
                    iconSize: 9
                    iconColor: DS.textTertiary
                    tileSize: 18
                    tileColor: "transparent"
                    onClicked: view.drawer.refreshTools()
                }
            }

            Repeater {
                model: view.drawer.tools

                Rectangle {
                    id: toolCard
                    required property var modelData
                    objectName: "tool_" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: toolColumn.implicitHeight + 20
                    radius: 6
                    color: modelData.isSelected ? DS.alpha(DS.neonGreen, 0.04) : DS.alpha(DS.bg700, 0.5)
                    border.width: 0.5
                    border.color: modelData.isSelected ? DS.alpha(DS.neonGreen, 0.2) : DS.borderSubtle

                    TapHandler { onTapped: view.drawer.chooseTool(toolCard.modelData.id) }

                    ColumnLayout {
                        id: toolColumn
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 6
                        RowLayout {
                            spacing: 10
                            Icon {
                                name: toolCard.modelData.isSelected ? "checkmark.circle.fill" : "circle"
                                size: 14
                                color: toolCard.modelData.isSelected ? DS.neonGreen : DS.textGhost
                            }
                            ColumnLayout {
                                spacing: 2
                                RowLayout {
                                    spacing: 6
                                    Icon { name: toolCard.modelData.icon; size: 10; color: DS.textSecondary }
                                    DsText { text: toolCard.modelData.name; font: DS.sans(12, Font.DemiBold); color: DS.textPrimary }
                                    Badge { visible: toolCard.modelData.isSelected }
                                }
                                DsText {
                                    Layout.fillWidth: true
                                    text: toolCard.modelData.configPath
                                    font: DS.monospaced(9)
                                    color: DS.textGhost
                                    elide: Text.ElideMiddle
                                }
                            }
                            Item { Layout.fillWidth: true }
                        }
                        RowLayout {
                            spacing: 6
                            Item { implicitWidth: 24 }
                            Pill {
                                objectName: "installMCP_" + toolCard.modelData.id
                                visible: !toolCard.modelData.hasMCP
                                enabled: !toolCard.modelData.installing
                                text: "Install MCP"
                                onClicked: view.drawer.installMCP(toolCard.modelData.id)
                            }
                            CheckLabel { visible: toolCard.modelData.hasMCP; text: "MCP Configured" }
                            Pill {
                                objectName: "installSkill_" + toolCard.modelData.id
                                visible: !toolCard.modelData.hasSkills
                                enabled: !toolCard.modelData.installing
                                text: "Install Skills"
                                fill: DS.alpha(DS.neonBlue, 0.12)
                                ink: DS.neonBlue
                                onClicked: view.drawer.installSkill(toolCard.modelData.id)
                            }
                            CheckLabel { visible: toolCard.modelData.hasSkills; text: "Skills"; tint: DS.neonBlue }
                            Spinner { visible: toolCard.modelData.installing; size: 10 }
                            Item { Layout.fillWidth: true }
                        }
                        DsText {
                            objectName: "installFailure_" + toolCard.modelData.id
                            Layout.fillWidth: true
                            Layout.leftMargin: 24
                            visible: toolCard.modelData.failure.length > 0
                            text: toolCard.modelData.failure
                            font: DS.sans(9, Font.Medium)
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
                DsText { text: "Add to any tool:"; font: DS.sans(10); color: DS.textTertiary }
                DsText {
                    objectName: "stableCommand"
                    Layout.fillWidth: true
                    text: view.drawer.stableTessikPath.length > 0 ? view.drawer.stableTessikPath : "TessikMCP not found"
                    font: DS.monospaced(10)
                    color: view.drawer.stableTessikPath.length > 0 ? DS.neonGreen : DS.textGhost
                    elide: Text.ElideMiddle
                }
                IconButton {
                    objectName: "copyCommand"
                    enabled: view.drawer.stableTessikPath.length > 0
                    iconName: "doc.on.doc"
                    iconSize: 9
                    iconColor: DS.textTertiary
                    tileSize: 18
                    tileColor: "transparent"
                    onClicked: view.drawer.copyStableTessikPath()
                }
            }

            Divider {}

            RowLayout {
                spacing: 6
                Caps { text: "API PROVIDERS" }
                DsText { text: "Use API keys directly — no CLI needed"; font: DS.sans(9); color: DS.textGhost }
            }

            ApiProviderRow {
                objectName: "anthropicProvider"
                name: "Anthropic (Claude)"
                icon: "bolt.fill"
                accent: DS.neonGreen
                key: view.drawer.anthropicAPIKey
                placeholder: view.drawer.keyPlaceholder
                isSelected: view.drawer.anthropicSelected
                onSelected: view.drawer.chooseAnthropicAPI()
                onKeyEdited: (key) => view.drawer.anthropicAPIKey = key
            }

            Divider { visible: view.drawer.showsModelPicker }
            ColumnLayout {
                objectName: "modelBlock"
                visible: view.drawer.showsModelPicker
                spacing: 4
                Caps { text: "MODEL" }
                SegmentedPicker {
                    model: view.drawer.modelNames
                    currentIndex: view.drawer.selectedModelIndex
                    onActivated: (index) => view.drawer.selectedModelIndex = index
                }
            }
        }
    }

    // ---- General ----

    Component {
        id: generalSection
        ColumnLayout {
            spacing: 12

            SettingsRow {
                label: "Anthropic API Key"
                SettingsField {
                    PlainField {
                        objectName: "generalKeyField"
                        text: view.drawer.anthropicAPIKey
                        echoMode: TextInput.Password
                        placeholderText: view.drawer.keyPlaceholder
                        onTextEdited: view.drawer.anthropicAPIKey = text
                    }
                    Icon {
                        visible: view.drawer.anthropicAPIKey.length > 0
                        name: "checkmark.circle.fill"
                        size: 12
                        color: DS.neonGreen
                    }
                }
            }
            SettingsRow {
                label: "Claude CLI Path"
                SettingsField {
                    PlainField {
                        objectName: "claudePathField"
                        text: view.drawer.claudeCLIPath
                        placeholderText: "Path to claude binary"
                        onTextEdited: view.drawer.claudeCLIPath = text
                    }
                    TextButton {
                        objectName: "autoButton"
                        text: "Auto"
                        enabled: !view.drawer.isFindingClaude
                        onClicked: view.drawer.autoDetectClaude()
                    }
                }
            }
            SettingsRow {
                label: "Dev Mode"
                Toggle {
                    objectName: "devModeToggle"
                    text: "Read source code for root cause analysis"
                    font: DS.sans(11)
                    checked: view.drawer.devModeEnabled
                    onToggled: view.drawer.devModeEnabled = checked
                }
            }
            SettingsRow {
                objectName: "projectPathRow"
                visible: view.drawer.devModeEnabled
                label: "Project Path"
                SettingsField {
                    PlainField {
                        objectName: "projectPathField"
                        text: view.drawer.projectPath
                        placeholderText: "Select your iOS project"
                        onTextEdited: view.drawer.projectPath = text
                    }
                    TextButton {
                        objectName: "browseProjectFolder"
                        text: "Browse"
                        tint: DS.neonGreen
                        onClicked: view.drawer.browseProjectFolder()
                    }
                }
            }
            SettingsRow {
                label: "Agent Model"
                SegmentedPicker {
                    model: view.drawer.modelNames
                    currentIndex: view.drawer.selectedModelIndex
                    onActivated: (index) => view.drawer.selectedModelIndex = index
                }
            }
            SettingsRow {
                label: "Max Turns: " + view.drawer.maxTurns
                T.Slider {
                    id: turns
                    objectName: "maxTurnsSlider"
                    width: parent.width
                    implicitHeight: 18
                    from: 50
                    to: 300
                    stepSize: 10
                    snapMode: T.Slider.SnapAlways
                    value: view.drawer.maxTurns
                    onMoved: view.drawer.maxTurns = value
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
            SettingsRow {
                label: "Auto-approve fixes"
                Toggle {
                    checked: view.drawer.autoApproveFixes
                    onToggled: view.drawer.autoApproveFixes = checked
                }
            }
            // The setup checklist and its planned fixes (also Ctrl+Shift+S from the menu).
            SettingsRow {
                label: "Setup"
                TextButton {
                    objectName: "openSystemStatus"
                    text: "Open System Status"
                    tint: DS.neonBlue
                    onClicked: view.systemStatusRequested()
                }
            }
        }
    }

    // ---- Knowledge base ----

    Component {
        id: knowledgeSection
        ColumnLayout {
            spacing: 6
            DsText { text: "Teach the agent — credentials, test data, app quirks"; font: DS.caption; color: DS.textTertiary }
            TextEditor {
                id: knowledge
                objectName: "knowledgeEditor"
                Layout.fillWidth: true
                implicitHeight: Math.max(80, Math.min(160, textArea.implicitHeight + 2))
                font: DS.mono
                text: view.drawer.knowledgeBase
                Connections {
                    target: knowledge.textArea
                    function onTextChanged() {
                        if (knowledge.textArea.text !== view.drawer.knowledgeBase)
                            view.drawer.knowledgeBase = knowledge.textArea.text
                    }
                }
            }
        }
    }

    // ---- MCP integrations ----

    Component {
        id: integrationsSection
        ColumnLayout {
            spacing: 8
            DsText { text: "Add these MCPs to your AI tool for extra capabilities."; font: DS.sans(10); color: DS.textTertiary }
            McpRow {
                name: "Figma MCP"
                detail: "Compare UI against Figma designs"
                icon: "paintbrush"
                isOn: view.drawer.enableFigmaMCP
                health: view.drawer.figmaHealth
                onToggled: (on) => view.drawer.enableFigmaMCP = on
            }
            McpRow {
                name: "Linear MCP"
                detail: "Create & track bug tickets"
                icon: "list.bullet.rectangle"
                isOn: view.drawer.enableLinearMCP
                health: view.drawer.linearHealth
                onToggled: (on) => view.drawer.enableLinearMCP = on
            }
            McpRow {
                name: "Slack MCP"
                detail: "Send test reports to Slack"
                icon: "bubble.left.and.bubble.right"
                isOn: view.drawer.enableSlackMCP
                onToggled: (on) => view.drawer.enableSlackMCP = on
            }

            Divider { visible: view.drawer.customMCPs.length > 0 }
            Repeater {
                // By count: each typed letter changes the list, which must not rebuild the
                // row being typed in (its field would lose the focus).
                model: view.drawer.customMCPs.length
                SettingsField {
                    id: customRow
                    required property int index
                    readonly property var modelData: view.drawer.customMCPs[index] || ({ name: "", command: "", enabled: false })
                    objectName: "customRow" + index
                    Layout.fillWidth: true
                    Toggle {
                        checked: customRow.modelData.enabled
                        onToggled: view.drawer.setCustomEnabled(customRow.index, checked)
                    }
                    PlainField {
                        objectName: "customName"
                        Layout.fillWidth: false
                        Layout.preferredWidth: 60
                        text: customRow.modelData.name
                        placeholderText: "Name"
                        onTextEdited: view.drawer.setCustomName(customRow.index, text)
                    }
                    PlainField {
                        objectName: "customCommand"
                        text: customRow.modelData.command
                        placeholderText: "Command or URL"
                        onTextEdited: view.drawer.setCustomCommand(customRow.index, text)
                    }
                    IconButton {
                        objectName: "removeCustom"
                        iconName: "minus.circle.fill"
                        iconSize: 12
                        iconColor: DS.error
                        tileSize: 18
                        tileColor: "transparent"
                        onClicked: view.drawer.removeCustomMCP(customRow.index)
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
                    onClicked: view.drawer.addCustomMCP()
                    background: Item {}
                    contentItem: Row {
                        spacing: 4
                        Icon { name: "plus.circle.fill"; size: 11; color: DS.neonPurple; anchors.verticalCenter: parent.verticalCenter }
                        DsText { text: "Add Custom MCP"; font: DS.sans(11, Font.Medium); color: DS.neonPurple }
                    }
                }
                Item { Layout.fillWidth: true }
                GhostButton {
                    id: installButton
                    objectName: "installEnabled"
                    color: DS.textSecondary
                    enabled: !view.drawer.isInstalling
                    font: DS.sans(10, Font.Medium)
                    text: "Install Enabled"
                    onClicked: view.drawer.installEnabled()
                    contentItem: Row {
                        spacing: 4
                        Spinner { visible: view.drawer.isInstalling; size: 10; anchors.verticalCenter: parent.verticalCenter }
                        DsText { text: installButton.text; font: installButton.font; color: installButton.color }
                    }
                }
            }
        }
    }

    // ---- About ----

    Component {
        id: aboutSection
        ColumnLayout {
            spacing: 8
            RowLayout {
                DsText { text: "Varnel"; font: DS.sans(14, Font.Bold); color: DS.textPrimary }
                Item { Layout.fillWidth: true }
                DsText { objectName: "versionText"; text: view.drawer.versionText; font: DS.monoSmall; color: DS.textTertiary }
            }
            ColumnLayout {
                spacing: 6
                RowLayout {
                    DsText { text: "Usage Analytics"; font: DS.sans(12); color: DS.textSecondary }
                    Item { Layout.fillWidth: true }
                    Toggle {
                        objectName: "analyticsToggle"
                        checked: view.drawer.analyticsEnabled
                        onToggled: view.drawer.analyticsEnabled = checked
                    }
                }
                DsText {
                    Layout.fillWidth: true
                    text: "We never collect your test plans, code, prompts, screenshots, API keys, file paths, or any personal data. Only anonymous usage counts (app launches, pass/fail totals, error types) and app version."
                    font: DS.sans(10)
                    color: DS.textTertiary
                    wrapMode: Text.Wrap
                }
            }
            RowLayout {
                DsText { text: "Sound Effects"; font: DS.sans(12); color: DS.textSecondary }
                Item { Layout.fillWidth: true }
                Toggle {
                    objectName: "soundToggle"
                    checked: view.drawer.soundOn
                    onToggled: view.drawer.soundOn = checked
                }
            }
            GlowButton {
                id: sendFeedback
                objectName: "sendFeedback"
                enabled: view.drawer.canSendFeedback
                text: "Send Feedback"
                onClicked: view.drawer.showFeedbackSheet = true
                contentItem: Row {
                    spacing: 6
                    Icon { name: "bubble.left.and.text.bubble.right"; size: 11; color: DS.bg950; anchors.verticalCenter: parent.verticalCenter }
                    DsText { text: sendFeedback.text; font: DS.sans(12, Font.Medium); color: DS.bg950 }
                }
            }
            DsText {
                objectName: "feedbackUnavailable"
                Layout.fillWidth: true
                visible: !view.drawer.canSendFeedback
                text: view.drawer.feedbackUnavailableReason
                font: DS.sans(10)
                color: DS.textTertiary
                wrapMode: Text.Wrap
            }
            RowLayout {
                spacing: 12
                GhostButton {
                    objectName: "websiteButton"
                    text: "Website"
                    color: DS.textSecondary
                    onClicked: view.drawer.openWebsite()
                }
                GhostButton {
                    objectName: "resetButton"
                    text: "Reset All Settings"
                    color: DS.neonRed
                    onClicked: view.drawer.resetAllSettings()
                }
            }
        }
    }

    FilePanel {
        id: folderPanel
        mode: FilePanel.OpenFolder
        title: "Select your iOS project"
        onPicked: (path) => view.drawer.folderPanelClosed(path)
        onCancelled: view.drawer.folderPanelClosed("")
    }
    Connections {
        target: view.drawer
        function onFolderRequested() { folderPanel.open() }
    }

    FeedbackSheet {
        objectName: "drawerFeedbackSheet"
        feedback: view.feedback
        isPresented: view.drawer.showFeedbackSheet
        onDismissed: view.drawer.showFeedbackSheet = false
    }
}
