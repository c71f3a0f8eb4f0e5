import QtQuick
import QtQuick.Templates as T
import Varnel.Adapters
import Varnel.DS

// The application's alerts (update required, update available, refusals, an edit with one
// text field), one at a time. The first button is the default (Return); Escape chooses the
// alert's cancel, when it has one.
ModalSheet {
    id: sheet

    required property QtAlertPresenter alerts

    objectName: "alertSheet"
    width: 440
    closePolicy: T.Popup.NoAutoClose
    visible: alerts.visible

    // An edit answers with the field's text as typed.
    function answer(button) {
        if (alerts.hasField) alerts.respondWithText(button, field.text)
        else alerts.respond(button)
    }
    onOpened: if (alerts.hasField) field.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: DS.bg800
        border.color: sheet.alerts.critical ? DS.alpha(DS.neonRed, 0.5) : DS.borderHover
        border.width: 1
    }
    padding: 24

    contentItem: Column {
        spacing: 14
        // The sheet's keys wherever the focus is inside: the column holds it when the sheet
        // opens, and keys a field or a button leaves come up to it.
        focus: true
        Keys.onReturnPressed: sheet.answer(0)
        Keys.onEnterPressed: sheet.answer(0)
        Keys.onEscapePressed: if (sheet.alerts.cancelButton >= 0) sheet.answer(sheet.alerts.cancelButton)

        Row {
            spacing: 10
            Icon {
                id: titleIcon
                anchors.verticalCenter: parent.verticalCenter
                name: sheet.alerts.critical ? "exclamationmark.circle.fill"
                    : sheet.alerts.hasField ? "pencil" : "arrow.down.circle.fill"
                size: 18
                color: sheet.alerts.critical ? DS.neonRed : DS.neonBlue
            }
            // A long title wraps inside the sheet beside its icon.
            DsText {
                objectName: "alertTitle"
                anchors.verticalCenter: parent.verticalCenter
                width: sheet.availableWidth - titleIcon.width - parent.spacing
                text: sheet.alerts.title
                font: DS.font(DS.body, 18, Font.Bold)
                wrapMode: Text.Wrap
            }
        }
        DsText {
            objectName: "alertText"
            width: parent.width
            text: sheet.alerts.text
            color: DS.textSecondary
            wrapMode: Text.Wrap
        }
        TextField {
            id: field
            objectName: "alertField"
            visible: sheet.alerts.hasField
            width: Math.min(400, parent.width)
            height: 24
            topPadding: 2
            bottomPadding: 2
            font: DS.font(DS.mono, 12, Font.Normal)
            text: sheet.alerts.fieldText
        }
        SheetButtonRow {
            anchors.right: parent.right
            layoutDirection: Qt.RightToLeft
            Repeater {
                model: sheet.alerts.buttons
                delegate: Loader {
                    required property int index
                    required property string modelData
                    sourceComponent: index === 0 ? primary : secondary
                    Component {
                        id: primary
                        GlowButton {
                            objectName: "alertButton" + index
                            text: modelData
                            color: sheet.alerts.critical ? DS.neonRed : DS.neonGreen
                            onClicked: sheet.answer(index)
                        }
                    }
                    Component {
                        id: secondary
                        GhostButton {
                            objectName: "alertButton" + index
                            text: modelData
                            color: DS.textSecondary
                            onClicked: sheet.answer(index)
                        }
                    }
                }
            }
        }
    }

}
