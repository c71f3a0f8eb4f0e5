import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// Below the phase area: the prompt bar that starts and stops a run (with the diff button in
// dev mode), or after a run with an agent session the follow-up bar.
Column {
    id: bar

    required property CanvasController canvas
    required property AppStateAdapter appState
    required property SettingsAdapter settings

    readonly property bool showsFollowUp: canvas.showsFollowUpBar
    readonly property bool showsDiff: settings.worksOnProject
    readonly property alias promptField: promptField
    readonly property alias followUpField: followUpField

    // Only a shown field takes keys: when one bar gives way to the other (the follow-up bar
    // after a run, the prompt bar again after a new test), the focus the hidden field held
    // moves to the shown one. Also while another program has the keys: a field keeps its
    // focus in its scope when the window goes inactive, and takes the keys again on return.
    onShowsFollowUpChanged: {
        const shown = showsFollowUp ? followUpField : promptField
        const hidden = showsFollowUp ? promptField : followUpField
        if (hidden.activeFocus)
            shown.forceActiveFocus()
        else if (hidden.focus)
            shown.focus = true
        hidden.focus = false
    }

    function returnPressed(event) {
        if (event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier))
            event.accepted = false
        else
            canvas.runFromPlanField()
    }

    Rectangle {
        width: bar.width
        height: 0.5
        color: DS.borderSubtle
    }

    // The follow-up bar.
    Rectangle {
        objectName: "followUpBar"
        visible: bar.showsFollowUp
        width: bar.width
        height: visible ? 56 : 0
        color: DS.alpha(DS.bg900, 0.95)

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 8

            Icon {
                name: "bubble.left.and.text.bubble.right"
                size: 12
                color: bar.appState.isFollowUpRunning ? DS.textGhost : DS.neonGreen
            }
            TextField {
                id: followUpField
                objectName: "followUpField"
                Layout.fillWidth: true
                placeholderText: "Follow up: ask questions, re-test, raise bugs..."
                text: bar.appState.followUpText
                enabled: !bar.appState.isFollowUpRunning
                onTextEdited: bar.appState.followUpText = text
                // The core sends nothing blank and nothing while one runs.
                onAccepted: bar.canvas.sendFollowUp()
                background: Rectangle {
                    radius: 6
                    color: DS.bg800
                    border.width: 0.5
                    border.color: DS.borderSubtle
                }
            }
            IconButton {
                objectName: "sendButton"
                visible: !bar.appState.isFollowUpRunning
                iconName: "arrow.up.circle.fill"
                iconSize: 22
                iconColor: DS.neonGreen
                tileColor: "transparent"
                enabled: bar.appState.hasFollowUpQuestion
                onClicked: bar.canvas.sendFollowUp()
            }
            StopPill {
                objectName: "followUpStop"
                visible: bar.appState.isFollowUpRunning
                radius: 20
                iconSize: 8
                onClicked: bar.canvas.stopFollowUp()
            }
        }
    }

    // The prompt bar.
    Rectangle {
        objectName: "promptBar"
        visible: !bar.showsFollowUp
        width: bar.width
        // From the height the field asks for, not the one the row gives it: the row takes its
        // height from the bar.
        height: visible ? Math.max(60, promptScroll.implicitHeight + 28) : 0
        color: DS.bg800

        Rectangle {
            width: parent.width
            height: 0.5
            color: DS.borderHover
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 12

            PlainButton {
                objectName: "diffButton"
                visible: bar.showsDiff
                enabled: !bar.canvas.isGeneratingDiff
                pointingHand: true
                focusRadius: 13
                onClicked: bar.canvas.generateFromDiff()
                implicitWidth: bar.canvas.isGeneratingDiff ? 16 : diffRow.implicitWidth + 20
                implicitHeight: 26
                Spinner {
                    objectName: "diffProgress"
                    anchors.centerIn: parent
                    visible: bar.canvas.isGeneratingDiff
                    color: DS.neonPurple
                    size: 14
                }
                Rectangle {
                    anchors.fill: parent
                    visible: !bar.canvas.isGeneratingDiff
                    radius: 13
                    color: DS.alpha(DS.neonPurple, 0.12)
                    border.width: 0.5
                    border.color: DS.alpha(DS.neonPurple, 0.25)
                    Row {
                        id: diffRow
                        anchors.centerIn: parent
                        spacing: 4
                        Icon { name: "arrow.triangle.branch"; size: 10; weight: Font.DemiBold; color: DS.neonPurple }
                        DsText { text: "Diff"; font: DS.font(DS.body, 10, Font.DemiBold); color: DS.neonPurple }
                    }
                }
            }
            Icon {
                visible: !bar.showsDiff
                name: "sparkles"
                size: 14
                color: DS.neonGreen
            }
            // Plans often run over several lines (a diff plan, a handed-over plan): the field
            // grows to five lines, then scrolls. Return runs; Shift+Return starts a new line.
            Flickable {
                id: promptScroll
                Layout.fillWidth: true
                implicitHeight: Math.min(promptField.implicitHeight, promptField.lineHeight * 5 + 8)
                contentHeight: promptField.implicitHeight
                contentWidth: width
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                PlainTextArea {
                    id: promptField
                    objectName: "promptField"
                    readonly property real lineHeight: fontMetrics.height
                    width: promptScroll.width
                    implicitHeight: Math.max(contentHeight, lineHeight) + topPadding + bottomPadding
                    placeholderText: "Describe what you want to test..."
                    font: DS.font(DS.body, 14, Font.Normal)
                    topPadding: 4
                    bottomPadding: 4
                    text: bar.appState.testPlan
                    onTextChanged: if (text !== bar.appState.testPlan) bar.appState.testPlan = text
                    onCursorRectangleChanged: {
                        const r = cursorRectangle
                        if (promptScroll.contentY > r.y) promptScroll.contentY = r.y
                        else if (promptScroll.contentY + promptScroll.height < r.y + r.height)
                            promptScroll.contentY = r.y + r.height - promptScroll.height
                    }
                    Keys.onReturnPressed: (event) => bar.returnPressed(event)
                    Keys.onEnterPressed: (event) => bar.returnPressed(event)

                    FontMetrics {
                        id: fontMetrics
                        font: promptField.font
                    }
                }
            }
            StopPill {
                objectName: "stopButton"
                visible: bar.appState.isRunning
                radius: 8
                iconSize: 10
                onClicked: bar.canvas.stopTest()
            }
            // One shadow of the run colour while a run can start.
            DoubleShadow {
                visible: !bar.appState.isRunning
                innerColor: bar.canvas.canRun ? DS.alpha(DS.neonGreen, 0.4) : "transparent"
                innerRadius: 8
                IconButton {
                    objectName: "runButton"
                    iconName: "arrow.up.circle.fill"
                    iconSize: 28
                    tileSize: 32
                    iconColor: bar.canvas.canRun ? DS.neonGreen : DS.alpha(DS.textGhost, 0.5)
                    tileColor: "transparent"
                    enabled: bar.canvas.canRun
                    // The grey is the disabled run button's own look.
                    opacity: 1
                    onClicked: bar.canvas.runTest()
                }
            }
        }
    }

    component StopPill: PlainButton {
        id: pill
        property real radius: 8
        property real iconSize: 10
        implicitWidth: stopRow.implicitWidth + 24
        implicitHeight: stopRow.implicitHeight + 16
        focusRadius: radius
        background: Rectangle {
            radius: pill.radius
            color: DS.alpha(DS.neonRed, 0.15)
            border.width: 0.5
            border.color: DS.alpha(DS.neonRed, 0.3)
        }
        Row {
            id: stopRow
            anchors.centerIn: parent
            spacing: 4
            Icon { name: "stop.fill"; size: pill.iconSize; color: DS.neonRed; anchors.verticalCenter: parent.verticalCenter }
            DsText { text: "Stop"; font: DS.font(DS.body, 11, Font.Medium); color: DS.neonRed }
        }
    }
}
