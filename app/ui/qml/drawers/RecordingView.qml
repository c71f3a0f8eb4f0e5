import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The flow recorder: name a flow, start, act on the app in the simulator, stop, save. The
// steps come from the selected device; the drawer's closing ends a recording and its clock.
Rectangle {
    id: view
    objectName: "recordingView"

    required property RecorderController recorder

    color: DS.bg900
    Component.onCompleted: recorder.refreshSource()
    Component.onDestruction: recorder.close()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Icon {
                name: "record.circle"
                size: 14
                color: view.recorder.isRecording ? DS.neonRed : DS.textTertiary
                // Breathes while recording; held lit with animations stopped.
                opacity: pulse.breathing.running ? pulse.value : 1
                QtObject {
                    id: pulse
                    property real value: 1
                    property SequentialAnimation breathing: SequentialAnimation {
                        running: view.recorder.isRecording && DS.animationScale > 0
                        loops: Animation.Infinite
                        NumberAnimation { target: pulse; property: "value"; to: 0.4; duration: 600 }
                        NumberAnimation { target: pulse; property: "value"; to: 1; duration: 600 }
                    }
                }
            }
            DsText {
                text: "Flow Recorder"
                font: DS.font(DS.body, 14, Font.Bold)
                color: DS.textPrimary
            }
            Item { Layout.fillWidth: true }
            NeonGlow {
                visible: view.recorder.isRecording
                color: DS.neonRed
                radius: 6
                intensity: 0.3
                DsText {
                    objectName: "recorderClock"
                    text: view.recorder.elapsedString
                    font: DS.monoSmall
                    color: DS.neonRed
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: DS.borderSubtle }

        // Setup panel.
        ColumnLayout {
            objectName: "recorderSetup"
            visible: view.recorder.state === 0
            Layout.fillWidth: true
            Layout.margins: 24
            spacing: 16

            TextField {
                id: nameField
                objectName: "flowNameField"
                Layout.fillWidth: true
                placeholderText: "Flow name (e.g., \"Book a Ride\")"
                font: DS.body
                text: view.recorder.recordingName
                onTextEdited: view.recorder.recordingName = text
            }
            DsText {
                Layout.fillWidth: true
                text: "Interact with the app on the simulator while recording. Each tap, swipe, and text input will be captured."
                font: DS.caption
                color: DS.textTertiary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            GlowButton {
                id: startButton
                objectName: "startRecordingButton"
                Layout.alignment: Qt.AlignHCenter
                color: DS.neonRed
                enabled: view.recorder.canStart
                opacity: enabled ? 1 : 0.5
                onClicked: view.recorder.start()
                contentItem: Row {
                    spacing: 8
                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "record.circle"; size: 14; color: DS.bg950 }
                    DsText { text: "Start Recording"; font: DS.font(DS.body, 13, Font.DemiBold); color: DS.bg950 }
                }
            }
            DsText {
                objectName: "recorderNotice"
                visible: text.length > 0
                Layout.fillWidth: true
                text: view.recorder.notice.length > 0 ? view.recorder.notice : view.recorder.startBlockedReason
                font: DS.caption
                color: view.recorder.notice.length > 0 ? DS.neonAmber : DS.textTertiary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }

        // Recording panel.
        Basic.ScrollView {
            objectName: "recorderSteps"
            visible: view.recorder.state !== 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            Basic.ScrollBar.vertical.policy: Basic.ScrollBar.AlwaysOn
            Column {
                width: parent.width
                spacing: 4
                Repeater {
                    model: view.recorder.steps
                    RowLayout {
                        required property var modelData
                        objectName: "stepRow" + modelData.number
                        x: 16
                        width: parent.width - 32
                        height: Math.max(actionColumn.implicitHeight, 20) + 8
                        spacing: 8
                        DsText {
                            Layout.preferredWidth: 20
                            horizontalAlignment: Text.AlignRight
                            text: String(modelData.number)
                            font: DS.font(DS.mono, 10, Font.Bold)
                            color: DS.textTertiary
                        }
                        Item {
                            Layout.preferredWidth: 14
                            implicitHeight: 14
                            Icon { anchors.centerIn: parent; name: modelData.icon; size: 10; color: DS.color(modelData.color) }
                        }
                        Column {
                            id: actionColumn
                            spacing: 1
                            DsText {
                                text: modelData.action
                                font: DS.font(DS.body, 11, Font.DemiBold)
                                color: DS.textPrimary
                            }
                            DsText {
                                objectName: "stepDetail"
                                visible: modelData.detail.length > 0
                                text: modelData.detail
                                font: DS.font(DS.mono, 10, Font.Normal)
                                color: modelData.hasLabel ? DS.neonGreen : DS.textTertiary
                            }
                        }
                        Item { Layout.fillWidth: true }
                        DsText {
                            objectName: "stepScreen"
                            text: modelData.screen
                            font: DS.font(DS.body, 9, Font.Normal)
                            color: DS.textTertiary
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
        Item {
            visible: view.recorder.state === 0
            Layout.fillHeight: true
        }

        Rectangle { visible: view.recorder.state !== 0; Layout.fillWidth: true; height: 1; color: DS.borderSubtle }

        RowLayout {
            objectName: "recorderControls"
            visible: view.recorder.state !== 0
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            GlowButton {
                objectName: "stopRecordingButton"
                visible: view.recorder.isRecording
                color: DS.neonRed
                onClicked: view.recorder.stop()
                contentItem: Row {
                    spacing: 6
                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "stop.fill"; size: 10; color: DS.bg950 }
                    DsText { text: "Stop"; font: DS.font(DS.body, 12, Font.DemiBold); color: DS.bg950 }
                }
            }
            DsText {
                objectName: "stepCount"
                visible: view.recorder.state === 2
                text: view.recorder.stepCount + " steps recorded"
                font: DS.caption
                color: DS.textSecondary
            }
            Item { Layout.fillWidth: true }
            GhostButton {
                objectName: "discardButton"
                visible: view.recorder.state === 2
                text: "Discard"
                color: DS.textTertiary
                onClicked: view.recorder.discard()
            }
            GlowButton {
                objectName: "saveFlowButton"
                visible: view.recorder.state === 2
                color: DS.neonGreen
                onClicked: view.recorder.save()
                contentItem: Row {
                    spacing: 6
                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "square.and.arrow.down"; size: 10; color: DS.bg950 }
                    DsText { text: "Save Flow"; font: DS.font(DS.body, 12, Font.DemiBold); color: DS.bg950 }
                }
            }
        }
    }
}
