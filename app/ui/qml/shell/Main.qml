import QtQuick
import QtQuick.Controls
import Varnel.Adapters
import Varnel.DS
import Varnel.Feed

// The one main window: the onboarding until it is completed, the canvas afterwards, the
// menu bar, the confirmation of a handed-over plan and the alerts.
ApplicationWindow {
    id: window

    required property AppStateAdapter appState
    required property SettingsAdapter settings
    required property ShellAdapter shell
    required property QtAlertPresenter alerts
    required property CanvasController canvas
    property SetupController setup: null
    required property OnboardingController onboarding
    required property SettingsController settingsDrawer
    required property FeedbackController feedback
    required property FeedRowModel feedRows
    property LibraryController library: null

    readonly property bool showsCanvas: settings.hasCompletedOnboarding

    width: 1200
    height: 800
    minimumWidth: showsCanvas ? 900 : 0
    minimumHeight: showsCanvas ? 600 + (menuBar ? menuBar.height : 0) : 0
    visible: true
    title: "Varnel"
    color: DS.bg950

    menuBar: ShellMenuBar {
        shell: window.shell
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: window.showsCanvas ? canvasComponent : onboardingComponent
    }

    Component {
        id: canvasComponent
        CanvasView {
            canvas: window.canvas
            appState: window.appState
            settings: window.settings
            shell: window.shell
            setup: window.setup
            settingsDrawer: window.settingsDrawer
            feedback: window.feedback
            feedRows: window.feedRows
            library: window.library
            // The canvas's start-up; the shell runs it once per process.
            Component.onCompleted: window.shell.canvasShown()
        }
    }

    // Given by its file: a user past the onboarding never loads its views.
    Component {
        id: onboardingComponent
        BuiltOnFirstUse {
            wanted: true
            file: Qt.resolvedUrl("OnboardingView.qml")
            initial: ({ onboarding: window.onboarding })
        }
    }

    ConfirmationSheet {
        shell: window.shell
    }

    AlertSheet {
        alerts: window.alerts
    }
}
