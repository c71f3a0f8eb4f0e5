import QtQuick
import QtQuick.Controls
import Varnel.Adapters
import Varnel.DS

// The one main window: its content (the onboarding or the canvas), the menu bar, the
// confirmation of a handed-over plan and the alerts.
ApplicationWindow {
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

    ConfirmationSheet {
        shell: window.shell
    }

    AlertSheet {
        alerts: window.alerts
    }
}
