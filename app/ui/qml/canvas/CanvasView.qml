import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS
import Varnel.Feed
import Varnel.Phone

// The main canvas: the top bar, the phase area (briefing, live or debrief), the bottom bar,
// the six slide-over drawers, the canvas's shortcuts and its two sheets. The views of the
// top bar and of each phase fill their slots; the rules live in the canvas controller.
Item {
    id: view

    required property CanvasController canvas
    required property AppStateAdapter appState
    required property SettingsAdapter settings
    required property ShellAdapter shell
    property SetupController setup: null
    property SettingsController settingsDrawer: null
    property FeedbackController feedback: null
    // The run's feed as rows, for the phases that show it.
    required property FeedRowModel feedRows
    // The test library drawer's controller (none in views shown without one).
    property LibraryController library: null

    // Slots the top bar and the phase views fill.
    property Component topBar: topBarComponent
    property Component briefingPhase: briefingView
    property Component livePhase: livePhaseView
    property Component debriefPhase: debriefPhaseView
    readonly property alias bottomBar: bottomBar
    readonly property var drawers: [libraryDrawer, knowledgeDrawer, lessonsDrawer, setupDrawer, recordingDrawer,
        settingsDrawer]

    // The menus' items that belong to the canvas; "Export as HTML" and "History" wait for the
    // views that do them.
    readonly property var menuActions: ["saveTestCase", "testLibrary", "lessons", "recordFlow", "systemStatus"]
    function onMenuAction(name) {
        if (name === "saveTestCase") canvas.requestSave()
        else if (name === "testLibrary") canvas.toggleLibrary()
        else if (name === "lessons") canvas.toggleLessons()
        else if (name === "recordFlow") canvas.toggleRecording()
        else if (name === "systemStatus") canvas.toggleSetup()
    }
    Connections {
        target: view.shell
        function onActionTriggered(name) { view.onMenuAction(name) }
    }
    function connectMenuActions() {
        for (const name of menuActions) shell.connectAction(name)
    }
    Component.onCompleted: {
        // Once the whole window is built, so the menu hears of it.
        Qt.callLater(connectMenuActions)
        canvas.show()
    }
    Component.onDestruction: {
        for (const name of menuActions) shell.disconnectAction(name)
        canvas.hide()
    }

    // Each key is bound once: Ctrl+S, K, L, D and Shift+S by the menus, these three here.
    Shortcut {
        sequence: "Ctrl+N"
        context: Qt.WindowShortcut
        onActivated: view.canvas.newTest()
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        context: Qt.WindowShortcut
        onActivated: view.canvas.runOrStop()
    }
    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.WindowShortcut
        onActivated: view.canvas.openSettings("general")
    }

    GridBackground {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "topBarSlot"
            Layout.fillWidth: true
            Layout.preferredHeight: topBarLoader.item ? topBarLoader.item.implicitHeight : 48
            color: DS.alpha(DS.bg800, 0.95)
            Loader {
                id: topBarLoader
                anchors.fill: parent
                sourceComponent: view.topBar
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: DS.borderHover
            }
        }

        Item {
            id: phaseArea
            objectName: "phaseArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Repeater {
                model: [AppPhase.Briefing, AppPhase.Live, AppPhase.Debrief]
                Loader {
                    required property int modelData
                    readonly property bool current: view.canvas.phase === modelData
                    objectName: "phase" + modelData
                    anchors.fill: parent
                    active: current || opacity > 0
                    opacity: current ? 1 : 0
                    Behavior on opacity { DsAnimation { motion: DS.phaseTransition } }
                    sourceComponent: modelData === AppPhase.Briefing ? view.briefingPhase
                                   : modelData === AppPhase.Live ? view.livePhase : view.debriefPhase
                    property int phase: modelData
                }
            }
        }

        BottomBar {
            id: bottomBar
            Layout.fillWidth: true
            canvas: view.canvas
            appState: view.appState
            settings: view.settings
        }
    }

    Component {
        id: topBarComponent
        TopBar { canvas: view.canvas }
    }

    Component {
        id: briefingView
        BriefingPhase {
            canvas: view.canvas
            appState: view.appState
        }
    }

    // The file panel the device strip's install asks for.
    InstallPanel {
        objectName: "installPanel"
        canvas: view.canvas
    }

    // The later phases and the drawers' views are given by their files, so their types
    // are loaded when first shown, not with the window.
    Component {
        id: livePhaseView
        BuiltOnFirstUse {
            wanted: true
            file: Qt.resolvedUrl("LivePhase.qml")
            initial: ({ canvas: view.canvas, feedRows: view.feedRows })
        }
    }
    Component {
        id: debriefPhaseView
        BuiltOnFirstUse {
            wanted: true
            file: Qt.resolvedUrl("DebriefPhase.qml")
            initial: ({ canvas: view.canvas, feedRows: view.feedRows })
        }
    }
    // The top bar's Export asks the canvas, which opens this panel.
    ReportSavePanel {
        canvas: view.canvas
    }

    // The drawers; a later one lies on top of an earlier one. Each follows its flag through a
    // Binding, which the drawer's own close() does not undo, so the flag opens it again.
    SlideOverDrawer {
        id: libraryDrawer
        objectName: "libraryDrawer"
        anchors.fill: parent
        title: "Test Library"
        icon: "tray.full"
        Binding on isOpen { value: view.canvas.showLibrary }
        onIsOpenChanged: view.canvas.showLibrary = isOpen
        content: view.library ? libraryView : drawerPlaceholder
    }
    SlideOverDrawer {
        id: knowledgeDrawer
        objectName: "knowledgeDrawer"
        anchors.fill: parent
        title: "Knowledge Base"
        icon: "brain"
        Binding on isOpen { value: view.canvas.showKnowledge }
        onIsOpenChanged: view.canvas.showKnowledge = isOpen
        content: Component {
            BuiltOnFirstUse {
                wanted: true
                file: Qt.resolvedUrl("KnowledgeBaseSection.qml")
                initial: ({ context: view.canvas.contextModel })
            }
        }
    }
    SlideOverDrawer {
        id: lessonsDrawer
        objectName: "lessonsDrawer"
        anchors.fill: parent
        title: "Learned Lessons"
        icon: "lightbulb"
        Binding on isOpen { value: view.canvas.showLessons }
        onIsOpenChanged: view.canvas.showLessons = isOpen
        content: Component {
            BuiltOnFirstUse {
                wanted: true
                file: Qt.resolvedUrl("LessonsSection.qml")
                initial: ({ context: view.canvas.contextModel })
            }
        }
    }
    SlideOverDrawer {
        id: setupDrawer
        objectName: "setupDrawer"
        anchors.fill: parent
        title: "System Status"
        icon: "stethoscope"
        Binding on isOpen { value: view.canvas.showSetup }
        onIsOpenChanged: view.canvas.showSetup = isOpen
        content: view.setup ? setupView : drawerPlaceholder
    }
    SlideOverDrawer {
        id: recordingDrawer
        objectName: "recordingDrawer"
        anchors.fill: parent
        title: "Flow Recorder"
        icon: "record.circle"
        Binding on isOpen { value: view.canvas.showRecording }
        onIsOpenChanged: view.canvas.showRecording = isOpen
        content: Component {
            BuiltOnFirstUse {
                wanted: true
                file: Qt.resolvedUrl("RecordingView.qml")
                initial: ({ recorder: view.canvas.recorderModel })
            }
        }
    }
    SlideOverDrawer {
        id: settingsDrawer
        objectName: "settingsDrawer"
        anchors.fill: parent
        title: "Settings"
        icon: "gearshape"
        // Closing clears the section the drawer opened on.
        Binding on isOpen { value: view.canvas.showSettings }
        onIsOpenChanged: view.canvas.showSettings = isOpen
        content: view.settingsDrawer ? settingsContent : drawerPlaceholder
    }
    Component {
        id: settingsContent
        BuiltOnFirstUse {
            id: settingsLoader
            wanted: true
            file: Qt.resolvedUrl("SettingsView.qml")
            initial: ({ drawer: view.settingsDrawer, feedback: view.feedback,
                        initialSection: view.canvas.settingsInitialSection })
            Binding {
                target: settingsLoader.item
                property: "initialSection"
                value: view.canvas.settingsInitialSection
                when: settingsLoader.item !== null
            }
            Connections {
                target: settingsLoader.item
                function onSystemStatusRequested() { view.canvas.openSystemStatus() }
            }
        }
    }

    Component {
        id: setupView
        BuiltOnFirstUse {
            wanted: true
            file: Qt.resolvedUrl("SetupView.qml")
            initial: ({ setup: view.setup })
        }
    }
    Component {
        id: libraryView
        BuiltOnFirstUse {
            wanted: true
            file: Qt.resolvedUrl("TestLibraryView.qml")
            initial: ({ library: view.library })
        }
    }

    // Until each drawer's own view is in place.
    Component {
        id: drawerPlaceholder
        Item {
            Column {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 10
                TextField {
                    objectName: "drawerField"
                    width: parent.width
                    placeholderText: "Search"
                }
                DsText {
                    text: "Nothing here yet."
                    color: DS.textTertiary
                }
            }
        }
    }

    // The sheets, built when first asked for: each loader, an item of the canvas, gives its
    // sheet the window it shows in.
    BuiltOnFirstUse {
        wanted: view.canvas.showSaveSheet
        file: Qt.resolvedUrl("SaveTestCaseSheet.qml")
        initial: ({ canvas: view.canvas })
    }

    BuiltOnFirstUse {
        id: feedbackSheet
        wanted: view.canvas.showFeedbackSheet && view.feedback !== null
        file: Qt.resolvedUrl("FeedbackSheet.qml")
        initial: ({ objectName: "feedbackSheet", feedback: view.feedback,
                    isPresented: view.canvas.showFeedbackSheet })
        Binding {
            target: feedbackSheet.item
            property: "isPresented"
            value: view.canvas.showFeedbackSheet && view.feedback !== null
            when: feedbackSheet.item !== null
        }
        Connections {
            target: feedbackSheet.item
            function onDismissed() { view.canvas.showFeedbackSheet = false }
        }
    }
}
