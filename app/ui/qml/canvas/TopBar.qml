import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The strip across the top of the canvas: who the user works with (the icon and name, the
// mode tabs, the AI tool chip, the context pills), the run's timer and progress, what the
// phase offers (Stop; Save, Export and New Test), feedback and settings; in dev mode a thin
// row below names the project folder. It keeps no state: everything comes from the canvas
// and its top-bar controller.
Column {
    id: topBar
    objectName: "topBar"

    required property CanvasController canvas
    readonly property TopBarController bar: canvas.topBarModel

    function openFolderChooser() {
        folderPanel.open()
    }

    // A labelled pill: symbol and title in the colour, on the colour at 0.12.
    component TopBarButton: PlainButton {
        id: pill
        property string title
        property string iconName
        property color tint: DS.neonGreen
        implicitWidth: pillRow.implicitWidth + 20
        implicitHeight: pillRow.implicitHeight + 10
        focusRadius: height / 2
        pointingHand: true
        opacity: enabled ? 1 : 0.4
        background: Rectangle {
            radius: 20
            color: DS.alpha(pill.tint, 0.12)
            border.width: 0.5
            border.color: DS.alpha(pill.tint, 0.25)
        }
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 4
            Icon { anchors.verticalCenter: parent.verticalCenter; name: pill.iconName; size: 9; color: pill.tint }
            DsText { text: pill.title; font: DS.font(DS.body, 10, Font.DemiBold); color: pill.tint }
        }
    }

    // A square symbol button on bg700.
    component TopBarIconButton: IconButton {
        iconSize: 12
        iconColor: DS.textSecondary
        tileSize: 28
        tileColor: DS.bg700
        borderColor: DS.borderSubtle
    }

    // The application's icon at 16 points, or the ladybug.
    component AppIconView: Item {
        property string source
        implicitWidth: 16
        implicitHeight: 16
        Icon {
            objectName: "appIconFallback"
            anchors.centerIn: parent
            visible: iconImage.status !== Image.Ready
            name: "ladybug.fill"
            size: 12
            color: DS.neonGreen
        }
        Rectangle {
            anchors.fill: parent
            radius: 4
            clip: true
            color: "transparent"
            visible: iconImage.status === Image.Ready
            Image {
                id: iconImage
                objectName: "appIcon"
                anchors.fill: parent
                source: parent.parent.source
                // Decoded at twice its size and drawn smoothly: a mipmapped texture would cost
                // the software renderer a tenth of a second to build at start.
                sourceSize: Qt.size(32, 32)
                smooth: true
            }
        }
    }

    Item {
        width: topBar.width
        height: mainRow.implicitHeight + 16

        RowLayout {
            id: mainRow
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 10

            Row {
                objectName: "identity"
                spacing: 5
                AppIconView {
                    anchors.verticalCenter: parent.verticalCenter
                    source: topBar.bar.appIconSource
                }
                DsText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Varnel"
                    font: DS.font(DS.body, 13, Font.DemiBold)
                    color: DS.textSecondary
                }
            }

            ModeTabPicker {
                bar: topBar.bar
                onDevChosen: topBar.openFolderChooser()
            }

            AiToolChip {
                canvas: topBar.canvas
                bar: topBar.bar
            }

            ContextPills {
                canvas: topBar.canvas
                bar: topBar.bar
            }

            DsText {
                objectName: "timer"
                visible: topBar.bar.showsTimer
                text: topBar.bar.timerString
                font: DS.font(DS.mono, 11, Font.Medium)
                color: DS.textTertiary
            }

            ProgressRail {
                objectName: "progressRail"
                visible: topBar.canvas.phase === AppPhase.Live && topBar.bar.hasProgressRail
                testCases: topBar.bar.progressRail
            }

            Item { Layout.fillWidth: true }

            Row {
                objectName: "runningIndicator"
                visible: topBar.bar.isRunning
                spacing: 5
                // The glow takes its size from the dot's implicit size.
                NeonGlow {
                    anchors.verticalCenter: parent.verticalCenter
                    color: DS.neonGreen
                    radius: 4
                    intensity: 0.5
                    Rectangle { objectName: "runningDot"; implicitWidth: 6; implicitHeight: 6; radius: 3; color: DS.neonGreen }
                }
                DsText {
                    objectName: "runningText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Testing..."
                    font: DS.font(DS.body, 10, Font.Medium)
                    color: DS.neonGreen
                }
            }

            PlainButton {
                id: stopButton
                objectName: "topBarStopButton"
                visible: topBar.canvas.phase === AppPhase.Live
                implicitWidth: stopRow.implicitWidth + 20
                implicitHeight: stopRow.implicitHeight + 8
                focusRadius: height / 2
                pointingHand: true
                onClicked: topBar.bar.stopTest()
                background: Rectangle {
                    radius: 20
                    color: DS.errorDim
                }
                Row {
                    id: stopRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "stop.fill"; size: 8; color: DS.neonRed }
                    DsText { text: "Stop"; font: DS.font(DS.body, 11, Font.Medium); color: DS.neonRed }
                }
            }

            Row {
                objectName: "debriefActions"
                visible: topBar.canvas.phase === AppPhase.Debrief
                spacing: 6
                TopBarButton {
                    objectName: "topBarSaveButton"
                    title: "Save"
                    iconName: "tray.and.arrow.down"
                    tint: DS.neonBlue
                    onClicked: topBar.canvas.showSaveSheet = true
                }
                TopBarButton {
                    objectName: "topBarExportButton"
                    title: "Export"
                    iconName: "doc.text"
                    tint: DS.neonPurple
                    onClicked: topBar.canvas.exportReportAsMarkdown()
                }
                TopBarButton {
                    objectName: "topBarNewTestButton"
                    title: "New Test"
                    iconName: "plus.circle"
                    tint: DS.neonGreen
                    // Not while a run or a follow-up goes on.
                    enabled: topBar.bar.canStartNewTest
                    onClicked: topBar.bar.newTest()
                }
            }

            TopBarIconButton {
                objectName: "feedbackButton"
                iconName: "bubble.left"
                onClicked: topBar.canvas.showFeedbackSheet = true
            }

            TopBarIconButton {
                objectName: "settingsButton"
                iconName: "gearshape"
                onClicked: topBar.bar.toggleSettings()
            }
        }
    }

    Rectangle {
        objectName: "projectRow"
        visible: topBar.bar.showsProjectRow
        width: topBar.width
        height: visible ? pathBar.implicitHeight + 10 : 0
        color: DS.alpha(DS.neonGreen, 0.05)
        DevModePathBar {
            id: pathBar
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 5
            anchors.bottomMargin: 5
            bar: topBar.bar
            onChangeClicked: topBar.openFolderChooser()
        }
    }

    // The folder chooser of dev mode; its outcome goes through the folder-choice rule.
    FilePanel {
        id: folderPanel
        objectName: "folderPanel"
        mode: FilePanel.OpenFolder
        title: topBar.bar.folderChooserMessage
        acceptLabel: topBar.bar.folderChooserPrompt
        onPicked: path => topBar.bar.applyFolderChoice(path)
        onCancelled: topBar.bar.applyFolderChoice("")
    }

    // A registration from the chip says how it went, and an export cancelled that nothing
    // was saved.
    Toast {
        id: toast
        objectName: "topBarToast"
        parent: topBar.Window.window ? topBar.Window.window.contentItem : topBar
        z: 100
    }
    Connections {
        target: topBar.bar
        function onRegistrationFinished(success, message) {
            toast.icon = success ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
            toast.show(message, success ? DS.neonGreen : DS.neonRed)
        }
    }
    Connections {
        target: topBar.canvas
        function onReportExportCancelled(notice) {
            toast.icon = "xmark.circle"
            toast.show(notice, DS.neonAmber)
        }
    }
}
