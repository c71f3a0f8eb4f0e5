import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The commands Claude proposed, in full, each with its switch and edit button.
Rectangle {
    id: panel
    objectName: "approvalPanel"

    required property SetupController setup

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
            model: panel.setup.commands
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
                        onToggled: panel.setup.commands.setApproved(commandRow.commandId, checked)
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
                    SetupRowAction {
                        objectName: "editCommand"
                        Layout.alignment: Qt.AlignVCenter
                        iconName: "pencil"
                        color: DS.textTertiary
                        onClicked: panel.setup.commands.edit(commandRow.commandId)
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
                enabled: panel.setup.canRunApproved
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
                onClicked: panel.setup.runApproved()
            }
            GhostButton {
                objectName: "cancelReview"
                // As tall as "Run Approved" beside it: the glow style's larger text and padding
                // would otherwise leave the pair uneven.
                height: runButton.height
                color: DS.textSecondary
                text: "Cancel"
                onClicked: panel.setup.cancelReview()
            }
        }
    }
}
