import QtQuick
import QtQuick.Templates as T
import Varnel.DS

// Asks before a plan handed over by a link or the inbox file runs: the plan, where it came
// from and the testing mode. "Run Test" is the default (Return), Escape cancels.
T.Popup {
    id: sheet

    required property var shell

    objectName: "confirmationSheet"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 560
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    visible: shell.hasConfirmation
    onClosed: if (shell.hasConfirmation) shell.declineConfirmation()

    T.Overlay.modal: Rectangle { color: DS.alpha(DS.bg950, 0.7) }

    background: Rectangle {
        radius: 12
        color: DS.bg800
        border.color: DS.borderHover
        border.width: 1
    }
    padding: 24

    contentItem: Column {
        spacing: 14
        // Return chooses the default button wherever the focus is inside.
        Keys.onReturnPressed: sheet.shell.acceptConfirmation()
        Keys.onEnterPressed: sheet.shell.acceptConfirmation()

        DsText {
            text: "Run This Test?"
            font: DS.sans(18, Font.Bold)
        }
        DsText {
            width: parent.width
            text: "Another program asked Varnel to run this plan."
            color: DS.textSecondary
            wrapMode: Text.Wrap
        }
        Rectangle {
            width: parent.width
            height: Math.min(planText.implicitHeight + 20, 220)
            radius: 8
            color: DS.bg900
            border.color: DS.borderSubtle
            clip: true
            DsText {
                id: planText
                x: 10
                y: 10
                width: parent.width - 20
                text: sheet.shell.confirmationPlan.length > 0 ? sheet.shell.confirmationPlan : "(empty plan)"
                font: DS.mono
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 10
            }
        }
        Grid {
            columns: 2
            columnSpacing: 12
            rowSpacing: 6
            DsText { text: "Source"; color: DS.textTertiary; font: DS.bodySmall }
            DsText {
                width: 440
                text: sheet.shell.confirmationSource
                font: DS.bodySmall
                elide: Text.ElideMiddle
            }
            DsText { text: "Mode"; color: DS.textTertiary; font: DS.bodySmall }
            DsText { text: sheet.shell.confirmationMode; font: DS.bodySmall }
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            GhostButton {
                objectName: "declineConfirmation"
                text: "Cancel"
                color: DS.textSecondary
                onClicked: sheet.shell.declineConfirmation()
            }
            GlowButton {
                id: runButton
                objectName: "acceptConfirmation"
                text: "Run Test"
                onClicked: sheet.shell.acceptConfirmation()
            }
        }
    }

    onOpened: runButton.forceActiveFocus()
}
