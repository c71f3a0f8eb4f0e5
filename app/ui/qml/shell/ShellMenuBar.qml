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
    objectName: "menuBar"

    required property ShellAdapter shell

    function actionEnabled(name) { return bar.shell.enabledActions.indexOf(name) >= 0 }

    implicitWidth: contentWidth
    implicitHeight: 28
    font: DS.font(DS.body, 12, Font.Normal)

    // A title opens its menu on a click alone: with a menu open, Qt's bar opens the one of any
    // title the pointer passes over, and the click meant to open it then closed it. A title is lit
    // while its menu shows; Qt leaves the title of a menu closed from the bar highlighted.
    delegate: T.MenuBarItem {
        id: item
        objectName: "menuBar-" + text
        implicitWidth: label.implicitWidth + 20
        implicitHeight: 28
        hoverEnabled: false
        contentItem: DsText {
            id: label
            text: item.text
            font: bar.font
            color: item.menuOpen ? DS.textPrimary : DS.textSecondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: item.menuOpen ? DS.bg700 : "transparent"
        }
        readonly property bool menuOpen: menu !== null && menu.visible
        onMenuOpenChanged: {
            if (menuOpen) {
                bar.openTitle = item
            } else {
                if (bar.openTitle === item) bar.openTitle = null
                bar.handingKeysBack = true
                Qt.callLater(bar.handKeysBack)
            }
        }
    }

    // Qt's bar gives the keys to the title of a menu it closed (by Escape or a click on a title),
    // where typed text went nowhere and Return opened the menu again: they go back to where they
    // were in the window, as when a click beside the menu closes it.
    // The item of the window's content that last had the keys.
    property Item keysHome: null
    Connections {
        target: bar.Window.window
        function onActiveFocusItemChanged() {
            const focused = bar.Window.activeFocusItem
            if (bar.inContent(focused)) bar.keysHome = focused
        }
    }
    // An item of the window's views: not the bar, a menu, or the views' own root.
    function inContent(item) {
        const content = bar.Window.window ? bar.Window.window.contentItem : null
        return item !== null && item !== content && bar.inside(item, content) && !bar.inside(item, bar)
    }
    function inside(item, outer) {
        for (let each = item; each; each = each.parent)
            if (each === outer) return true
        return false
    }
    // A menu closed: the keys go back home unless another menu opened meanwhile; then the chosen
    // entry, if one was, does its work.
    property bool handingKeysBack: false
    function handKeysBack() {
        bar.handingKeysBack = false
        if (bar.openTitle !== null) return
        if (bar.keysHome && !bar.inContent(bar.Window.activeFocusItem)) bar.keysHome.forceActiveFocus()
        const work = bar.chosenWork
        bar.chosenWork = null
        if (work) work()
    }

    // An entry chosen in a menu does its work once the menu has closed and given the keys back,
    // as a desktop menu does: a drawer it opens then takes the keys from the field the user left,
    // not from the menu, and gives them back there when it closes. Its keys act at once.
    property var chosenWork: null
    function perform(work) {
        if (bar.openTitle !== null || bar.handingKeysBack) bar.chosenWork = work
        else work()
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

    // A menu of the bar: modal as every menu is, so a click beside it closes it and reaches
    // nothing else, but the titles stay within reach: a click on one goes to the bar, which
    // closes that title's menu when it shows and otherwise opens it in place of the open one.
    // Qt leaves input outside a modal popup's dimming alone; this dimming, drawn as nothing,
    // lies everywhere but over the titles.
    component BarMenu: Menu {
        id: menu
        required property Item titles
        closePolicy: T.Popup.CloseOnPressOutside
        dim: true
        T.Overlay.modal: Item {
            id: dimming
            containmentMask: QtObject {
                function contains(point: point): bool {
                    const inTitles = dimming.mapToItem(menu.titles, point)
                    return menu.titles.childAt(inTitles.x, inTitles.y) === null
                }
            }
        }
    }

    BarMenu {
        title: "Varnel"
        titles: bar.contentItem
        T.Action {
            objectName: "checkForUpdates"
            text: "Check for Updates..."
            shortcut: "Ctrl+Shift+U"
            onTriggered: bar.perform(() => bar.shell.checkForUpdates())
        }
        T.Action {
            objectName: "systemStatus"
            text: "System Status"
            shortcut: "Ctrl+Shift+S"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.perform(() => bar.shell.triggerAction(objectName))
        }
        MenuSeparator {}
        T.Action {
            objectName: "quit"
            text: "Quit Varnel"
            shortcut: "Ctrl+Q"
            onTriggered: bar.perform(() => bar.shell.quit())
        }
    }

    BarMenu {
        title: "Test"
        titles: bar.contentItem
        T.Action {
            objectName: "newTest"
            text: "New Test"
            shortcut: "Ctrl+T"
            enabled: bar.shell.canNewTest
            onTriggered: bar.perform(() => bar.shell.newTest())
        }
        T.Action {
            objectName: "runTest"
            text: "Run Test"
            shortcut: "Ctrl+R"
            enabled: bar.shell.canRunTest
            onTriggered: bar.perform(() => bar.shell.runTest())
        }
        T.Action {
            objectName: "stopTest"
            text: "Stop Test"
            shortcut: "Ctrl+."
            enabled: bar.shell.canStopTest
            onTriggered: bar.perform(() => bar.shell.stopTest())
        }
        MenuSeparator {}
        T.Action {
            objectName: "saveTestCase"
            text: "Save Test Case"
            shortcut: "Ctrl+S"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.perform(() => bar.shell.triggerAction(objectName))
        }
        T.Action {
            objectName: "exportHTML"
            text: "Export as HTML"
            shortcut: "Ctrl+E"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.perform(() => bar.shell.triggerAction(objectName))
        }
        MenuSeparator {}
        T.Action {
            objectName: "testLibrary"
            text: "Test Library"
            shortcut: "Ctrl+K"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.perform(() => bar.shell.triggerAction(objectName))
        }
        T.Action {
            objectName: "lessons"
            text: "Lessons"
            shortcut: "Ctrl+L"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.perform(() => bar.shell.triggerAction(objectName))
        }
        T.Action {
            objectName: "history"
            text: "History"
            shortcut: "Ctrl+Shift+H"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.perform(() => bar.shell.triggerAction(objectName))
        }
        T.Action {
            objectName: "recordFlow"
            text: "Record Flow"
            shortcut: "Ctrl+D"
            enabled: bar.actionEnabled(objectName)
            onTriggered: bar.perform(() => bar.shell.triggerAction(objectName))
        }
    }
}
