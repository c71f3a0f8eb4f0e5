import QtQuick
import QtQuick.Templates as T
import Varnel.Adapters
import Varnel.DS

// The one main window: its content (the onboarding or the canvas), the menu bar, the
// confirmation of a handed-over plan and the alerts. Built from the controls' templates, as
// the design's own controls are: the styled controls and their style's plugins load only
// with the first view that needs them, after the first frame.
T.ApplicationWindow {
    id: window

    required property SettingsAdapter settings
    required property ShellAdapter shell
    required property QtAlertPresenter alerts
    required property Item content

    readonly property bool showsCanvas: settings.hasCompletedOnboarding

    width: 1200
    height: 800
    minimumWidth: showsCanvas ? 900 : 0
    minimumHeight: showsCanvas ? 600 + (menuBar ? menuBar.height : 0) : 0
    title: "Varnel"
    color: DS.bg950

    menuBar: ShellMenuBar {
        shell: window.shell
    }

    // Its views, built before it (WindowContent.qml).
    Component.onCompleted: content.parent = window.contentItem

    // The sheets, built the first time they are asked for: the window shows sooner.
    BuiltOnFirstUse {
        wanted: window.shell.hasConfirmation
        file: Qt.resolvedUrl("ConfirmationSheet.qml")
        initial: ({ shell: window.shell })
    }

    BuiltOnFirstUse {
        wanted: window.alerts.visible
        file: Qt.resolvedUrl("AlertSheet.qml")
        initial: ({ alerts: window.alerts })
    }
}
