import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel.DS
import Varnel.Feed

// The System Status drawer: the setup rows with their actions, the integrations, the fix
// flow's approval panel and console, the hint and the two buttons. Every rule is the
// setup controller's; this view only draws it.
Flickable {
    id: view

    required property var setup

    contentWidth: width
    contentHeight: Math.max(height, (setup.hasStatus ? checklist.implicitHeight : checking.implicitHeight) + 32)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    // Before the first check: only this.
    Row {
        id: checking
        objectName: "setupChecking"
        visible: !view.setup.hasStatus
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        spacing: 6
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 12
        }
        DsText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Checking..."
            font: DS.caption
            color: DS.textSecondary
        }
    }

    Column {
        id: checklist
        objectName: "setupChecklist"
        visible: view.setup.hasStatus
        x: 16
        y: 16
        width: view.width - 32
        spacing: 12

        GlassCard {
            width: parent.width
            cornerRadius: 10
            padding: 12
            borderColor: DS.borderSubtle
            Column {
                width: checklist.width - 24
                spacing: 2
                Repeater {
                    model: view.setup.setupRows
                    delegate: setupRow
                }
            }
        }

        Column {
            width: parent.width
            spacing: 4
            SectionHeader {
                icon: "puzzle"
                title: "Integrations"
                color: DS.textTertiary
            }
            GlassCard {
                width: parent.width
                cornerRadius: 10
                padding: 12
                borderColor: DS.borderSubtle
                Column {
                    width: checklist.width - 24
                    spacing: 2
                    Repeater {
                        model: view.setup.integrationRows
                        delegate: mcpDetailRow
                    }
                }
            }
        }

        Loader {
            width: parent.width
            active: view.setup.showsApprovalPanel
            visible: active
            sourceComponent: approvalPanel
        }

        Loader {
            width: parent.width
            active: view.setup.showsConsole
            visible: active
            sourceComponent: consoleView
        }

        DsText {
            width: parent.width
            text: "MCPs load fresh each test \u2014 no restart needed."
            font: DS.caption
            color: DS.textTertiary
            wrapMode: Text.Wrap
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            GlowButton {
                id: fixButton
                objectName: "fixWithClaude"
                visible: view.setup.showsFixButton
                enabled: !view.setup.isFixing
                color: DS.neonAmber
                text: "Fix with Claude"
                contentItem: Row {
                    spacing: 4
                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: view.setup.isFixing
                        size: 10
                        color: DS.bg950
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "wand.and.stars"
                        size: 12
                        color: DS.bg950
                    }
                    DsText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: fixButton.text
                        font: fixButton.font
                        color: DS.bg950
                    }
                }
                onClicked: view.setup.fixAll()
            }
            GhostButton {
                id: refreshButton
                objectName: "refreshSetup"
                enabled: view.setup.canRefresh
                color: DS.textSecondary
                text: "Refresh"
                // As high as "Fix with Claude" beside it.
                implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding,
                                         fixButton.visible ? fixButton.implicitHeight : 0)
                contentItem: Row {
                    spacing: 4
                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: view.setup.isRefreshing
                        size: 10
                        color: DS.textSecondary
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.clockwise"
                        size: 11
                        color: refreshButton.color
                    }
                    DsText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: refreshButton.text
                        font: refreshButton.font
                        color: refreshButton.color
                    }
                }
                onClicked: view.setup.refresh()
            }
        }
    }

    // A borderless row action: a small text or symbol in one colour.
    component RowAction: T.Button {
        id: action
        property string iconName
        property color color: DS.neonBlue
        font: DS.sans(9, Font.Medium)
        padding: 2
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        opacity: enabled ? (down ? 0.6 : 1) : 0.4
        contentItem: Item {
            implicitWidth: action.iconName ? glyph.implicitWidth : label.implicitWidth
            implicitHeight: action.iconName ? glyph.implicitHeight : label.implicitHeight
            Icon {
                id: glyph
                anchors.centerIn: parent
                visible: action.iconName.length > 0
                name: action.iconName || "circle"
                size: 9
                color: action.color
            }
            DsText {
                id: label
                anchors.centerIn: parent
                visible: action.iconName.length === 0
                text: action.text
                font: action.font
                color: action.color
            }
        }
    }

    Component {
        id: setupRow
        Column {
            id: rowItem
            required property var modelData
            objectName: "setupRow-" + modelData.title
            width: parent ? parent.width : 0
            spacing: 0

            RowLayout {
                width: parent.width
                height: implicitHeight + 8
                spacing: 8
                StatusOrb {
                    size: 8
                    color: DS.color(rowItem.modelData.dotColor)
                    opacity: rowItem.modelData.dotOpacity
                }
                Item {
                    Layout.preferredWidth: 14
                    implicitHeight: 13
                    Icon {
                        anchors.centerIn: parent
                        name: rowItem.modelData.icon
                        size: 11
                        color: DS.textTertiary
                    }
                }
                DsText {
                    text: rowItem.modelData.title
                    font: DS.bodySmall
                    color: DS.textPrimary
                }
                DsText {
                    objectName: "setupMessage-" + rowItem.modelData.title
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignRight
                    text: rowItem.modelData.message
                    font: DS.caption
                    color: DS.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                RowAction {
                    objectName: "boot"
                    visible: rowItem.modelData.showsBoot
                    text: "Boot"
                    color: DS.neonBlue
                    onClicked: view.setup.boot()
                }
                RowAction {
                    objectName: "installCLT"
                    visible: rowItem.modelData.showsInstallCLT
                    text: "Install CLT"
                    color: DS.neonBlue
                    onClicked: view.setup.installCommandLineTools()
                }
                RowAction {
                    objectName: "fix-" + rowItem.modelData.title
                    visible: rowItem.modelData.showsFix
                    iconName: "wand.and.stars"
                    color: DS.neonAmber
                    onClicked: view.setup.fixRow(rowItem.modelData.title)
                }
                RowAction {
                    objectName: "instructions-" + rowItem.modelData.title
                    visible: rowItem.modelData.showsInstructionsToggle
                    iconName: rowItem.modelData.isExpanded ? "chevron.down" : "info.circle"
                    color: DS.textTertiary
                    onClicked: view.setup.toggleInstructions(rowItem.modelData.title)
                }
            }

            Column {
                id: instructions
                x: 38
                width: parent.width - 38
                spacing: 4
                bottomPadding: 6
                visible: opacity > 0
                opacity: rowItem.modelData.isExpanded ? 1 : 0
                height: rowItem.modelData.isExpanded ? implicitHeight : 0
                Behavior on opacity { DsAnimation { motion: DS.quick } }
                Repeater {
                    model: rowItem.modelData.instructions
                    delegate: Row {
                        required property string modelData
                        width: instructions.width
                        spacing: 6
                        DsText {
                            text: "\u2022"
                            font: DS.caption
                            color: DS.textTertiary
                        }
                        // Selectable, so a command in the instructions can be copied.
                        SelectableText {
                            objectName: "instructionLine"
                            width: parent.width - 12
                            text: parent.modelData
                            font: DS.caption
                            color: DS.textSecondary
                        }
                    }
                }
            }
        }
    }

    Component {
        id: mcpDetailRow
        RowLayout {
            id: mcpRow
            required property var modelData
            width: parent ? parent.width : 0
            height: implicitHeight + 4
            spacing: 8
            StatusOrb {
                size: 7
                color: DS.color(mcpRow.modelData.dotColor)
                opacity: mcpRow.modelData.dotOpacity
            }
            Item {
                Layout.preferredWidth: 14
                implicitHeight: 13
                Icon {
                    anchors.centerIn: parent
                    name: mcpRow.modelData.icon
                    size: 11
                    color: DS.textTertiary
                }
            }
            Column {
                Layout.fillWidth: true
                spacing: 1
                DsText {
                    width: parent.width
                    text: mcpRow.modelData.title
                    font: DS.bodySmall
                    color: DS.textPrimary
                    elide: Text.ElideRight
                }
                DsText {
                    width: parent.width
                    text: mcpRow.modelData.description
                    font: DS.sans(9, Font.Normal)
                    color: DS.textTertiary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            DsText {
                text: mcpRow.modelData.message
                font: DS.caption
                color: DS.textSecondary
                maximumLineCount: 1
            }
        }
    }

    // The commands Claude proposed, in full, each with its switch and edit button.
    Component {
        id: approvalPanel
        Rectangle {
            objectName: "approvalPanel"
            implicitHeight: panelColumn.implicitHeight + 24
            radius: 10
            color: DS.alpha(DS.neonAmber, 0.06)
            border.color: DS.alpha(DS.neonAmber, 0.2)
            border.width: 1
            opacity: 0
            y: -8
            Component.onCompleted: { opacity = 1; y = 0 }
            Behavior on opacity { DsAnimation { motion: DS.quick } }
            Behavior on y { DsAnimation { motion: DS.quick } }

            Column {
                id: panelColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8
                Row {
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "shield.checkered"
                        size: 11
                        color: DS.neonAmber
                    }
                    DsText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Review commands before running"
                        font: DS.captionSmall
                        color: DS.textPrimary
                    }
                }
                Repeater {
                    model: view.setup.commands
                    delegate: Rectangle {
                        id: commandRow
                        required property string commandId
                        required property string command
                        required property string commandDescription
                        required property bool approved
                        required property int index
                        objectName: "proposedCommand" + index
                        width: panelColumn.width
                        implicitHeight: commandLayout.implicitHeight + 16
                        radius: 6
                        color: DS.bg800
                        RowLayout {
                            id: commandLayout
                            x: 8
                            y: 8
                            width: parent.width - 16
                            spacing: 8
                            Toggle {
                                objectName: "approveToggle"
                                Layout.alignment: Qt.AlignVCenter
                                checked: commandRow.approved
                                onToggled: view.setup.commands.setApproved(commandRow.commandId, checked)
                            }
                            Column {
                                Layout.fillWidth: true
                                spacing: 1
                                // The whole command, as it will run.
                                DsText {
                                    objectName: "commandText"
                                    width: parent.width
                                    text: commandRow.command
                                    font: DS.monoSmall
                                    color: DS.textPrimary
                                    wrapMode: Text.WrapAnywhere
                                }
                                DsText {
                                    width: parent.width
                                    text: commandRow.commandDescription
                                    font: DS.caption
                                    color: DS.textSecondary
                                    wrapMode: Text.Wrap
                                }
                            }
                            RowAction {
                                objectName: "editCommand"
                                Layout.alignment: Qt.AlignVCenter
                                iconName: "pencil"
                                color: DS.textTertiary
                                onClicked: view.setup.commands.edit(commandRow.commandId)
                            }
                        }
                    }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    GlowButton {
                        id: runButton
                        objectName: "runApproved"
                        color: DS.neonGreen
                        enabled: view.setup.canRunApproved
                        text: "Run Approved"
                        contentItem: Row {
                            spacing: 4
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "play.fill"
                                size: 11
                                color: DS.bg950
                            }
                            DsText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: runButton.text
                                font: runButton.font
                                color: DS.bg950
                            }
                        }
                        onClicked: view.setup.runApproved()
                    }
                    GhostButton {
                        objectName: "cancelReview"
                        color: DS.textSecondary
                        text: "Cancel"
                        onClicked: view.setup.cancelReview()
                    }
                }
            }
        }
    }

    // The fix's lines, coloured by their tag; only the lines in sight have delegates, and
    // the list follows its newest line.
    Component {
        id: consoleView
        Column {
            objectName: "fixConsole"
            spacing: 4
            RowLayout {
                width: parent.width
                spacing: 6
                Icon {
                    objectName: "consoleIcon"
                    name: view.setup.consoleIcon
                    size: 11
                    color: DS.color(view.setup.consoleColor)
                }
                DsText {
                    objectName: "consoleTitle"
                    Layout.fillWidth: true
                    text: view.setup.consoleTitle
                    font: DS.captionSmall
                    color: DS.textSecondary
                }
                RowAction {
                    objectName: "stopFix"
                    visible: view.setup.offersStop
                    text: "Stop"
                    color: DS.neonRed
                    font: DS.sans(10, Font.DemiBold)
                    onClicked: view.setup.stop()
                }
                RowAction {
                    objectName: "closeConsole"
                    visible: view.setup.offersClose
                    iconName: "xmark"
                    color: DS.textTertiary
                    onClicked: view.setup.closeConsole()
                }
            }
            Rectangle {
                width: parent.width
                height: Math.min(lines.contentHeight, 120) + 16
                radius: 6
                color: DS.bg950
                ListView {
                    id: lines
                    objectName: "consoleLines"
                    x: 8
                    y: 8
                    width: parent.width - 16
                    height: parent.height - 16
                    clip: true
                    spacing: 2
                    cacheBuffer: 0
                    boundsBehavior: Flickable.StopAtBounds
                    model: view.setup.console
                    // Selectable lines: what a command printed can be copied.
                    delegate: SelectableText {
                        required property string line
                        required property int lineColor
                        required property real lineOpacity
                        objectName: "consoleLine"
                        width: ListView.view.width
                        text: line
                        font: DS.monoSmall
                        color: DS.alpha(DS.color(lineColor), lineOpacity)
                        wrapMode: TextEdit.WrapAnywhere
                    }
                    T.ScrollBar.vertical: T.ScrollBar {
                        policy: T.ScrollBar.AlwaysOn
                        contentItem: Rectangle {
                            implicitWidth: 3
                            radius: 1.5
                            color: DS.textGhost
                        }
                    }
                    onCountChanged: if (count > 0) Qt.callLater(positionViewAtEnd)
                    Component.onCompleted: positionViewAtEnd()
                }
            }
        }
    }
}
