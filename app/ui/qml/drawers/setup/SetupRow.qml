import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS
import Varnel.Feed

// One row of the checklist: its dot, symbol, title and message, the actions it offers and,
// unfolded, its instructions.
Column {
    id: rowItem
    required property var modelData
    required property SetupController setup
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
        SetupRowAction {
            objectName: "boot"
            visible: rowItem.modelData.showsBoot
            text: "Boot"
            color: DS.neonBlue
            onClicked: rowItem.setup.boot()
        }
        SetupRowAction {
            objectName: "installCLT"
            visible: rowItem.modelData.showsInstallCLT
            text: "Install CLT"
            color: DS.neonBlue
            onClicked: rowItem.setup.installCommandLineTools()
        }
        SetupRowAction {
            objectName: "fix-" + rowItem.modelData.title
            visible: rowItem.modelData.showsFix
            iconName: "wand.and.stars"
            color: DS.neonAmber
            onClicked: rowItem.setup.fixRow(rowItem.modelData.title)
        }
        SetupRowAction {
            objectName: "instructions-" + rowItem.modelData.title
            visible: rowItem.modelData.showsInstructionsToggle
            iconName: rowItem.modelData.isExpanded ? "chevron.down" : "info.circle"
            color: DS.textTertiary
            onClicked: rowItem.setup.toggleInstructions(rowItem.modelData.title)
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
