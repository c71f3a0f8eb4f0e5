import QtQuick
import QtQuick.Templates as T
import Varnel.Adapters
import Varnel.DS

// Asks before a plan handed over by a link or the inbox file is taken: the whole plan
// (scrollable) with its size, the Figma frame link, where it came from and the mode. Any web
// page can open a link and ask for a keystroke, so Cancel is the default (Return, Enter and
// Escape cancel), every key is ignored until the question is answerable, half a second after
// it shows, and only a click takes the plan.
ModalSheet {
    id: sheet

    required property ShellAdapter shell

    objectName: "confirmationSheet"
    width: 600
    closePolicy: T.Popup.NoAutoClose
    visible: shell.hasConfirmation
    onOpened: {
        content.forceActiveFocus()
        shell.confirmationShown()
    }
    // A question that follows another without the sheet closing in between.
    Connections {
        target: sheet.shell
        function onConfirmationChanged() {
            if (sheet.opened && sheet.shell.hasConfirmation) sheet.shell.confirmationShown()
        }
    }

    background: Rectangle {
        radius: 12
        color: DS.bg800
        border.color: DS.borderHover
        border.width: 1
    }
    padding: 24

    contentItem: Column {
        id: content
        spacing: 14
        focus: true
        Keys.onPressed: event => {
            event.accepted = true
            if (!sheet.shell.confirmationAnswerable)
                return
            switch (event.key) {
            case Qt.Key_Return:
            case Qt.Key_Enter:
            case Qt.Key_Escape:
                sheet.shell.declineConfirmation()
                break
            case Qt.Key_Up: planView.flick(0, 800); break
            case Qt.Key_Down: planView.flick(0, -800); break
            case Qt.Key_PageUp: planView.contentY = Math.max(0, planView.contentY - planView.height); break
            case Qt.Key_PageDown:
                planView.contentY = Math.min(planView.contentHeight - planView.height, planView.contentY + planView.height)
                break
            }
        }

        DsText {
            text: sheet.shell.confirmationRuns ? "Run This Test?" : "Use This Plan?"
            font: DS.font(DS.body, 18, Font.Bold)
        }
        DsText {
            width: parent.width
            text: sheet.shell.confirmationRuns
                ? "Another program asked Varnel to run this plan. Read all of it before you run it."
                : "Another program handed Varnel this plan. Using it replaces the plan in the editor."
            color: DS.textSecondary
            wrapMode: Text.Wrap
        }
        Rectangle {
            width: parent.width
            height: Math.min(planText.implicitHeight + 20, 300)
            radius: 8
            color: DS.bg900
            border.color: DS.borderSubtle

            Flickable {
                id: planView
                objectName: "confirmationPlanView"
                anchors.fill: parent
                anchors.margins: 10
                clip: true
                contentWidth: width
                contentHeight: planText.implicitHeight
                boundsBehavior: Flickable.StopAtBounds

                DsText {
                    id: planText
                    objectName: "confirmationPlan"
                    width: planView.width - 10
                    text: sheet.shell.confirmationPlan.length > 0 ? sheet.shell.confirmationPlan : "(empty plan)"
                    font: DS.mono
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                }
            }
            // Drawn whenever there is more than shows: the rest is there to read.
            Rectangle {
                objectName: "confirmationScrollIndicator"
                visible: planView.visibleArea.heightRatio < 1
                x: parent.width - 7
                y: planView.y + planView.visibleArea.yPosition * planView.height
                width: 4
                height: planView.visibleArea.heightRatio * planView.height
                radius: 2
                color: DS.textTertiary
            }
        }
        Grid {
            columns: 2
            columnSpacing: 12
            rowSpacing: 6
            DsText { text: "Size"; color: DS.textTertiary; font: DS.bodySmall }
            DsText {
                objectName: "confirmationSize"
                text: sheet.shell.confirmationSize
                font: DS.bodySmall
            }
            DsText {
                visible: sheet.shell.confirmationFigma.length > 0
                text: "Figma"
                color: DS.textTertiary
                font: DS.bodySmall
            }
            DsText {
                visible: sheet.shell.confirmationFigma.length > 0
                width: 480
                text: sheet.shell.confirmationFigma
                font: DS.bodySmall
                elide: Text.ElideMiddle
            }
            DsText { text: "Source"; color: DS.textTertiary; font: DS.bodySmall }
            DsText {
                width: 480
                text: sheet.shell.confirmationSource
                font: DS.bodySmall
                elide: Text.ElideMiddle
            }
            DsText { text: "Mode"; color: DS.textTertiary; font: DS.bodySmall }
            DsText { text: sheet.shell.confirmationMode; font: DS.bodySmall }
        }
        SheetButtonRow {
            anchors.right: parent.right
            // Clicks only: the keys stay with the sheet, where Return cancels.
            GlowButton {
                objectName: "declineConfirmation"
                text: "Cancel"
                focusPolicy: Qt.NoFocus
                onClicked: sheet.shell.declineConfirmation()
            }
            GhostButton {
                objectName: "acceptConfirmation"
                text: sheet.shell.confirmationRuns ? "Run Test" : "Use Plan"
                focusPolicy: Qt.NoFocus
                enabled: sheet.shell.confirmationAnswerable
                onClicked: sheet.shell.acceptConfirmation()
            }
        }
    }
}
