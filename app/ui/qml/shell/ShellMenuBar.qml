import QtQuick
import QtQuick.Templates as T
import Varnel.Adapters
import Varnel.DS

// The menu bar: "Check for Updates...", "System Status" and "Quit Varnel" in the application
// menu, and the Test menu with its shortcuts (Command on a Mac is Control here); each item
// shows its keys.
// The canvas's items raise named actions and stay disabled until a view has taken them over.
T.MenuBar {
    id: bar

    required property ShellAdapter shell

    function actionEnabled(name) { return bar.shell.enabledActions.indexOf(name) >= 0 }

    implicitWidth: contentWidth
    implicitHeight: 28
    font: DS.font(DS.body, 12, Font.Normal)

    delegate: T.MenuBarItem {
        id: item
        objectName: "menuBar-" + text
        implicitWidth: label.implicitWidth + 20
        implicitHeight: 28
        contentItem: DsText {
            id: label
            text: item.text
            font: bar.font
            color: item.highlighted ? DS.textPrimary : DS.textSecondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: item.highlighted ? DS.bg700 : "transparent"
        }
        readonly property bool menuOpen: menu !== null && menu.visible
        onMenuOpenChanged: {
            if (menuOpen) bar.openTitle = item
            else if (bar.openTitle === item) bar.openTitle = null
        }
    }

    // The title whose menu is open, if one is.
    property T.MenuBarItem openTitle: null
    // Escape closes the open menu as a click on its title does. Closed by Qt's own Escape, a
    // menu left the bar believing it open while the pointer rested on its title, and the next
    // click there only closed it again; the menus leave Escape to this. The open menu, modal,
    // keeps the window's shortcuts from the keys: this one is the application's.
    Shortcut {
        sequence: "Escape"
        context: Qt.ApplicationShortcut
        enabled: bar.openTitle !== null
        onActivated: bar.openTitle.triggered()
    }

    contentItem: Row {
        Repeater { model: bar.contentModel }
    }

    background: Rectangle {
        color: DS.bg900
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: DS.borderSubtle
        }
    }

    Menu {
        title: "Varnel"
        closePolicy: T.Popup.CloseOnPressOutside
        T.Action {
            objectName: "checkForUpdates"
            text: "Check for Updates..."
            shortcut: "Ctrl+Shift+U"
            onTriggered: bar.shell.checkForUpdates()
        }
        T.Action {
            objectName: "systemStatus"
            text: "System Status"
            shortcut: "Ctrl+Shift+S"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.shell.triggerAction(objectName)
        }
        MenuSeparator {}
        T.Action {
            objectName: "quit"
            text: "Quit Varnel"
            shortcut: "Ctrl+Q"
            onTriggered: bar.shell.quit()
        }
    }

    Menu {
        title: "Test"
        closePolicy: T.Popup.CloseOnPressOutside
        T.Action {
            objectName: "newTest"
            text: "New Test"
            shortcut: "Ctrl+T"
            enabled: bar.shell.canNewTest
            onTriggered: bar.shell.newTest()
        }
        T.Action {
            objectName: "runTest"
            text: "Run Test"
            shortcut: "Ctrl+R"
            enabled: bar.shell.canRunTest
            onTriggered: bar.shell.runTest()
        }
        T.Action {
            objectName: "stopTest"
            text: "Stop Test"
            shortcut: "Ctrl+."
            enabled: bar.shell.canStopTest
            onTriggered: bar.shell.stopTest()
        }
        MenuSeparator {}
        T.Action {
            objectName: "saveTestCase"
            text: "Save Test Case"
            shortcut: "Ctrl+S"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.shell.triggerAction(objectName)
        }
        T.Action {
            objectName: "exportHTML"
            text: "Export as HTML"
            shortcut: "Ctrl+E"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.shell.triggerAction(objectName)
        }
        MenuSeparator {}
        T.Action {
            objectName: "testLibrary"
            text: "Test Library"
            shortcut: "Ctrl+K"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.shell.triggerAction(objectName)
        }
        T.Action {
            objectName: "lessons"
            text: "Lessons"
            shortcut: "Ctrl+L"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.shell.triggerAction(objectName)
        }
        T.Action {
            objectName: "history"
            text: "History"
            shortcut: "Ctrl+Shift+H"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.shell.triggerAction(objectName)
        }
        T.Action {
            objectName: "recordFlow"
            text: "Record Flow"
            shortcut: "Ctrl+D"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.shell.triggerAction(objectName)
        }
    }
}
