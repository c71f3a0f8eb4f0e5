import QtQuick
import Varnel.Adapters
import Varnel.DS
import Varnel.Feed

// What the main window shows: the onboarding until it is completed, the canvas afterwards.
// Built before the window, while the graphics driver loads (VarnelApp::showWindow).
Item {
    id: content

    required property AppStateAdapter appState
    required property SettingsAdapter settings
    required property ShellAdapter shell
    required property CanvasController canvas
    property SetupController setup: null
    required property OnboardingController onboarding
    required property SettingsController settingsDrawer
    required property FeedbackController feedback
    required property FeedRowModel feedRows
    property LibraryController library: null

    anchors.fill: parent

    Loader {
        anchors.fill: parent
        sourceComponent: content.settings.hasCompletedOnboarding ? canvasComponent : onboardingComponent
    }

    Component {
        id: canvasComponent
        CanvasView {
            canvas: content.canvas
            appState: content.appState
            settings: content.settings
            shell: content.shell
            setup: content.setup
            settingsDrawer: content.settingsDrawer
            feedback: content.feedback
            feedRows: content.feedRows
            library: content.library
            // The canvas's start-up; the shell runs it once per process, once the window's
            // first frame is on the screen (so the window it raises is there).
            Component.onCompleted: content.shell.canvasShown()
        }
    }

    // Given by its file: a user past the onboarding never loads its views.
    Component {
        id: onboardingComponent
        BuiltOnFirstUse {
            wanted: true
            file: Qt.resolvedUrl("OnboardingView.qml")
            initial: ({ onboarding: content.onboarding })
        }
    }
}
