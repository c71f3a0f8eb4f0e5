import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The modal test-case editor, 450 points wide: name, prompt, Figma address, playbook,
// tags and the recorded-flow line, with Cancel and Save. It edits the working copy held by
// `editor` (a TestCaseEditorController) and shows while one is given and still open;
// `dismissed` tells the opener it went (Save, Cancel or Escape).
ModalSheet {
    id: sheet

    property TestCaseEditorController editor: null
    signal dismissed

    width: 450
    padding: 20
    visible: editor !== null && !editor.closed
    // After the close, not inside it: the opener's answer changes what `visible` reads.
    onClosed: Qt.callLater(finish)
    // The sheet is made once and shown for each editor: each showing starts in the name field,
    // not on the control the last one was left from (a Cancel button there took the first space
    // typed as a name and cancelled the new case).
    onAboutToShow: nameField.focus = true
    function finish() {
        if (editor && !editor.closed) editor.cancel()
        dismissed()
    }

    background: Rectangle {
        radius: 12
        color: DS.bg900
        border.color: DS.borderHover
        border.width: 0.5
    }

    contentItem: ColumnLayout {
        spacing: 12

        DsText {
            objectName: "editorTitle"
            text: sheet.editor ? sheet.editor.title : ""
            font: DS.titleMedium
            color: DS.textPrimary
        }

        TextField {
            id: nameField
            objectName: "nameField"
            Layout.fillWidth: true
            placeholderText: "Name"
            font: DS.body
            padding: 8
            focus: true
            text: sheet.editor ? sheet.editor.name : ""
            onTextEdited: sheet.editor.name = text
        }

        TextEditor {
            objectName: "promptEditor"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(80, Math.min(150, textArea.implicitHeight + 2))
            font: DS.mono
            textArea.padding: 4
            text: sheet.editor ? sheet.editor.prompt : ""
            textArea.onTextChanged: if (sheet.editor && textArea.text !== sheet.editor.prompt) sheet.editor.prompt = textArea.text
        }

        TextField {
            objectName: "figmaField"
            Layout.fillWidth: true
            placeholderText: "Figma URL (optional)"
            font: DS.bodySmall
            padding: 8
            text: sheet.editor ? sheet.editor.figmaText : ""
            onTextEdited: sheet.editor.figmaText = text
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            DsText {
                text: "Playbook (teach the agent)"
                font: DS.caption
                color: DS.textTertiary
            }
            TextEditor {
                objectName: "playbookEditor"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(50, Math.min(80, textArea.implicitHeight + 2))
                font: DS.font(DS.mono, 11, Font.Normal)
                textArea.padding: 4
                text: sheet.editor ? sheet.editor.playbookText : ""
                textArea.onTextChanged: if (sheet.editor && textArea.text !== sheet.editor.playbookText) sheet.editor.playbookText = textArea.text
            }
        }

        // Tags: the field, then a chip per tag on one line that does not wrap (clipped).
        Item {
            Layout.fillWidth: true
            implicitHeight: tagField.implicitHeight
            clip: true
            Row {
                spacing: 6
                TextField {
                    id: tagField
                    objectName: "tagField"
                    width: 100
                    placeholderText: "Add tag"
                    font: DS.bodySmall
                    padding: 6
                    text: sheet.editor ? sheet.editor.tagInput : ""
                    onTextEdited: sheet.editor.tagInput = text
                    onAccepted: sheet.editor.addTag()
                }
                Repeater {
                    model: sheet.editor ? sheet.editor.tags : []
                    Rectangle {
                        id: chip
                        required property string modelData
                        objectName: "tagChip"
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: chipRow.implicitWidth + 14
                        implicitHeight: chipRow.implicitHeight + 6
                        radius: height / 2
                        color: DS.bg700
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 2
                            DsText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData
                                font: DS.font(DS.body, 10, Font.Normal)
                                color: DS.textSecondary
                            }
                            PlainIconButton {
                                objectName: "removeTagButton"
                                anchors.verticalCenter: parent.verticalCenter
                                iconName: "xmark"
                                iconSize: 7
                                iconColor: DS.textTertiary
                                onClicked: sheet.editor.removeTag(chip.modelData)
                            }
                        }
                    }
                }
            }
        }

        Row {
            objectName: "recordedFlowLine"
            visible: sheet.editor !== null && sheet.editor.hasRecordedFlow
            spacing: 4
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark.circle"
                size: 11
                color: DS.neonGreen
            }
            DsText {
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.editor ? sheet.editor.recordedFlowText : ""
                font: DS.caption
                color: DS.neonGreen
            }
        }

        SheetButtonRow {
            Layout.alignment: Qt.AlignRight
            GhostButton {
                objectName: "cancelButton"
                text: "Cancel"
                color: DS.textSecondary
                onClicked: sheet.editor.cancel()
            }
            GlowButton {
                objectName: "saveButton"
                text: "Save"
                color: DS.neonGreen
                isLarge: false
                enabled: sheet.editor !== null && sheet.editor.canSave
                onClicked: sheet.editor.save()
            }
        }
    }
}
