import QtQuick
import QtQuick.Templates as T
import Varnel.DS

// The system's open and save panels behind one element: a file to open, a folder to open or
// a file to save. `picked(path)` gives the chosen item as a local path, `cancelled()` tells
// that the panel was closed without a choice. The panel is modal as a sheet is: it dims the
// window, and a click outside it does nothing.
//
//     FilePanel {
//         id: exportPanel
//         mode: FilePanel.SaveFile
//         title: "Export Report"
//         suggestedName: "report.md"
//         onPicked: path => exporter.save(path)
//     }
//     ... exportPanel.open()
Item {
    id: panel

    enum Mode { OpenFile, OpenFolder, SaveFile }

    property int mode: FilePanel.OpenFile
    property string title
    // For files: ["Builds (*.ipa *.apk)", "All files (*)"]; empty shows every file.
    property var nameFilters: []
    // The name a save panel proposes.
    property string suggestedName
    // The confirm button's title; empty: "Save" for a file to save, else the panel's own
    // ("Open"). Qt's own panel says "Open" in every mode.
    property string acceptLabel
    readonly property string shownAcceptLabel: acceptLabel.length > 0 ? acceptLabel
                                             : mode === FilePanel.SaveFile ? "Save" : ""
    // Where the panel starts; empty: the user's home folder.
    property url folder
    // Qt's panel of the current mode, once it has been needed.
    readonly property var dialog: mode === FilePanel.OpenFolder ? folderDialog.item : fileDialog.item
    readonly property bool isOpen: (fileDialog.item !== null && fileDialog.item.visible)
                                   || (folderDialog.item !== null && folderDialog.item.visible)

    signal picked(string path)
    signal cancelled()

    // Qt's panel of the current mode, built the first time it is needed.
    function built() {
        (mode === FilePanel.OpenFolder ? folderDialog : fileDialog).wanted = true
        return dialog
    }

    function open() {
        const dialog = built()
        // Made before the panel's item was in a window, the dialog has none of its own yet.
        dialog.parentWindow = Window.window
        const start = folder.toString().length > 0 ? folder : FileUrls.home()
        dialog.currentFolder = start
        if (mode === FilePanel.SaveFile && suggestedName.length > 0)
            dialog.selectedFile = FileUrls.inFolder(start, suggestedName)
        dialog.open()
        ModalPanels.makeModal(Window.window, backdrop)
    }

    Component {
        id: backdrop
        ModalBackdrop {}
    }

    // What the panel's Open or Save button does, for the path given; also drives it in tests.
    // Qt's own panel keeps only a selection it can list, so the path is also held here.
    property string acceptedPath
    function accept(path) {
        acceptedPath = path
        const url = FileUrls.fromLocalPath(path)
        const dialog = built()
        if (mode === FilePanel.OpenFolder) dialog.selectedFolder = url
        else dialog.selectedFile = url
        dialog.accept()
    }

    function cancel() {
        acceptedPath = ""
        built().reject()
    }

    // The list of Qt's folder panel while it shows: the row it highlights is the choice,
    // clicked or not.
    property Item shownList: null
    Connections {
        target: folderDialog.item
        function onVisibleChanged() {
            if (folderDialog.item.visible) Qt.callLater(() => panel.shownList = FileUrls.shownFolderList(panel.Window.window))
        }
    }

    // A save panel's name field while the panel shows. Qt's panel gives the keys to its list,
    // where typed letters go nowhere to be seen and Return opens a folder; the field has them
    // instead, its proposed name's stem selected as a desktop save panel has it, and Return
    // there presses Save.
    property Item nameField: null
    Connections {
        target: fileDialog.item
        function onVisibleChanged() {
            panel.nameField = null
            if (fileDialog.item.visible && panel.mode === FilePanel.SaveFile) Qt.callLater(panel.focusNameField)
        }
    }
    function focusNameField() {
        nameField = FileUrls.shownNameField(Window.window)
        if (!nameField) return
        nameField.forceActiveFocus()
        const dot = nameField.text.lastIndexOf(".")
        nameField.select(0, dot > 0 ? dot : nameField.text.length)
    }
    Connections {
        target: panel.nameField
        // Once the key is done: as Return ends the field's editing, Qt's panel takes the folder
        // and name typed as its choice and leaves the name alone in the field, so a path made
        // from the field lost the folder. Save then saves there, or opens a folder named so.
        function onAccepted() { Qt.callLater(panel.pressSave) }
    }
    // Save is the Open button of Qt's panel under our title.
    function pressSave() {
        const buttons = FileUrls.shownButtonBox(Window.window)
        const save = buttons ? buttons.standardButton(T.Dialog.Open) : null
        if (save && save.enabled) save.clicked()
    }

    function finish(url) {
        const highlighted = mode === FilePanel.OpenFolder && shownList && shownList.currentItem
            ? shownList.currentItem.fileUrl : url
        shownList = null
        const path = acceptedPath.length > 0 ? acceptedPath : FileUrls.localPath(highlighted)
        acceptedPath = ""
        if (path.length > 0) panel.picked(path)
        else panel.cancelled()
    }

    // Qt's panels come from their own files: naming them here would load Qt's dialogs
    // with every window that holds a file panel.
    BuiltOnFirstUse {
        id: fileDialog
        file: Qt.resolvedUrl("SystemFileDialog.qml")
        initial: ({ panel: panel })
    }

    BuiltOnFirstUse {
        id: folderDialog
        file: Qt.resolvedUrl("SystemFolderDialog.qml")
        initial: ({ panel: panel })
    }
}
