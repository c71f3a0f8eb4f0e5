import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel.Adapters
import Varnel.DS

// The feedback sheet: a type, a message, Submit; the thanks view once the backend took it.
// Every presentation begins afresh; closing leaves a submission in flight unseen.
ModalSheet {
    id: sheet

    required property FeedbackController feedback
    property bool isPresented: false
    signal dismissed

    width: 420
    padding: 24
    visible: isPresented
    onAboutToShow: feedback.begin()
    // The message is what the sheet is for: typing goes there at once.
    onOpened: editor.textArea.forceActiveFocus()
    onClosed: {
        feedback.close()
        if (isPresented) dismissed()
    }

    background: Rectangle {
        radius: 12
        color: DS.bg900
        border.color: DS.borderHover
        border.width: 1
    }

    contentItem: ColumnLayout {
        spacing: 24

        RowLayout {
            DsText { text: "Send Feedback"; font: DS.titleMedium; color: DS.textPrimary }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "closeFeedback"
                iconName: "xmark"
                iconSize: 12
                iconWeight: Font.Bold
                iconColor: DS.textTertiary
                tileSize: 20
                tileColor: "transparent"
                onClicked: sheet.dismissed()
            }
        }

        ColumnLayout {
            objectName: "thanksView"
            visible: sheet.feedback.sent
            // As wide as its widest line (a layout of texts grows no wider), centred.
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 40
            Layout.bottomMargin: 40
            spacing: 12
            Icon { Layout.alignment: Qt.AlignHCenter; name: "checkmark.circle.fill"; size: 34; color: DS.neonGreen }
            DsText { Layout.alignment: Qt.AlignHCenter; text: "Thanks for your feedback!"; font: DS.body; color: DS.textPrimary }
            DsText { Layout.alignment: Qt.AlignHCenter; text: "We read every message."; font: DS.bodySmall; color: DS.textTertiary }
        }

        RowLayout {
            visible: !sheet.feedback.sent
            spacing: 8
            Repeater {
                model: sheet.feedback.types
                T.Button {
                    id: chip
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    required property var modelData
                    readonly property bool selected: sheet.feedback.feedbackType === modelData.id
                    readonly property color accent: DS[modelData.color]
                    objectName: "chip_" + modelData.id
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 6
                    bottomPadding: 6
                    onClicked: sheet.feedback.feedbackType = modelData.id
                    background: Rectangle {
                        radius: 20
                        color: chip.selected ? DS.alpha(chip.accent, 0.15) : DS.bg700
                        border.width: 0.5
                        border.color: chip.selected ? DS.alpha(chip.accent, 0.3) : DS.borderSubtle
                    }
                    contentItem: Row {
                        spacing: 5
                        Icon {
                            name: chip.modelData.icon
                            size: 10
                            color: chip.selected ? chip.accent : DS.textTertiary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        DsText {
                            text: chip.modelData.title
                            font: DS.font(DS.body, 11, Font.Medium)
                            color: chip.selected ? chip.accent : DS.textTertiary
                        }
                    }
                }
            }
        }

        TextEditor {
            id: editor
            objectName: "feedbackMessage"
            visible: !sheet.feedback.sent
            Layout.fillWidth: true
            implicitHeight: Math.max(100, Math.min(200, textArea.implicitHeight + 2))
            font: DS.mono
            text: sheet.feedback.message
            Connections {
                target: editor.textArea
                function onTextChanged() {
                    if (editor.textArea.text !== sheet.feedback.message)
                        sheet.feedback.message = editor.textArea.text
                }
            }
        }

        DsText {
            visible: !sheet.feedback.sent
            Layout.fillWidth: true
            text: "Your device ID is included so we can follow up. No personal data is collected."
            font: DS.font(DS.body, 10)
            color: DS.textTertiary
            wrapMode: Text.Wrap
        }

        DsText {
            objectName: "feedbackUnavailableLine"
            visible: !sheet.feedback.sent && sheet.feedback.unavailableReason.length > 0
            Layout.fillWidth: true
            text: sheet.feedback.unavailableReason
            font: DS.font(DS.body, 11, Font.Medium)
            color: DS.neonAmber
            wrapMode: Text.Wrap
        }

        DsText {
            objectName: "failureLine"
            visible: !sheet.feedback.sent && sheet.feedback.sendFailed
            text: "Failed to send. Check your connection and try again."
            font: DS.font(DS.body, 11, Font.Medium)
            color: DS.neonRed
        }

        GlowButton {
            id: submit
            objectName: "submitFeedback"
            visible: !sheet.feedback.sent
            Layout.fillWidth: true
            enabled: sheet.feedback.canSubmit
            text: sheet.feedback.isSending ? "Sending..." : "Submit"
            onClicked: sheet.feedback.submit()
            contentItem: Item {
                implicitHeight: submitRow.implicitHeight
                Row {
                    id: submitRow
                    anchors.centerIn: parent
                    spacing: 6
                    Spinner { visible: sheet.feedback.isSending; size: 11; color: DS.bg950; anchors.verticalCenter: parent.verticalCenter }
                    Icon { visible: !sheet.feedback.isSending; name: "paperplane.fill"; size: 11; color: DS.bg950; anchors.verticalCenter: parent.verticalCenter }
                    DsText { text: submit.text; font: DS.font(DS.body, 12, Font.DemiBold); color: DS.bg950 }
                }
            }
        }
    }
}
