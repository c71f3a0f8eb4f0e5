import QtQuick
import QtQuick.Templates as T
import Varnel.DS

// The system's open and save panels behind one element: a file to open, a folder to open or
// a file to save. `picked(path)` gives the chosen item as a local path, `cancelled()` tells
// that the panel was closed without a choice. The panel is modal as a sheet is: it dims the
// window, and a click outside it does nothing.
//
// A save panel writes only a file the user named (SaveName in the core reads the name typed)
// and replaces none unasked: for a file that is there it stays open and asks its owner with
// `replaceAsked(path)`, answered with `replace(path)` or `keepName()`.
//
//     FilePanel {
//         id: exportPanel
//         mode: FilePanel.SaveFile
//         title: "Export Report"
//         suggestedName: "report.md"
//         defaultSuffix: "md"
//         onPicked: path => exporter.save(path)
//         onReplaceAsked: path => exporter.askToReplace(path)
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
    // The extension a save panel gives a name typed without it ("md"); empty: none.
    property string defaultSuffix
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
    signal replaceAsked(string path)

    // Qt's panel of the current mode, built the first time it is needed.
    function built() {
        (mode === FilePanel.OpenFolder ? folderDialog : fileDialog).wanted = true
        return dialog
    }

    function open() {
        openAt(folder.toString().length > 0 ? folder : FileUrls.home(), suggestedName)
    }
    // The panel in `start`, a save panel proposing `name`.
    function openAt(start, name) {
        const dialog = built()
        // Made before the panel's item was in a window, the dialog has none of its own yet.
        dialog.parentWindow = Window.window
        dialog.currentFolder = start
        proposedName = name
        if (mode === FilePanel.SaveFile && name.length > 0)
            dialog.selectedFile = FileUrls.inFolder(start, name)
        dialog.open()
        ModalPanels.makeModal(Window.window, backdrop)
    }

    Component {
        id: backdrop
        ModalBackdrop {}
    }

    // The panel closed with `path` chosen: what Open does, and Save once the name typed names
    // a file to write; also drives it in tests. Qt's own panel keeps only a selection it can
    // list, so the path is also held here.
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
    // there does what Save does. The field holds what was proposed or typed: Qt's panel put
    // the name of the first row of every folder gone into in its place.
    property Item nameField: null
    property string proposedName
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
        takeOverSave()
        // Given, not bound to Qt's selection.
        nameField.text = proposedName
        keepName()
        if (pendingQuestion.length > 0) replaceAsked(pendingQuestion)
        pendingQuestion = ""
    }
    // The field again with the keys, its name's stem selected: after a question, or a folder.
    function keepName() {
        if (!nameField) return
        nameField.forceActiveFocus()
        const dot = nameField.text.lastIndexOf(".")
        nameField.select(0, dot > 0 ? dot : nameField.text.length)
    }
    Connections {
        target: panel.nameField
        // Once the key is done: Return also ends the field's editing, which Qt's panel hears.
        function onAccepted() { Qt.callLater(panel.save) }
        function onTextChanged() { panel.enableSave() }
    }
    // A file row clicked names that file, as in a desktop panel; the first row Qt selects in
    // a folder just gone into does not. Gone into by its row, a folder leaves the keys to the
    // name field, where Return saves.
    property bool folderJustEntered: false
    function folderEntered() {
        folderJustEntered = true
        if (nameField) Qt.callLater(keepName)
    }
    function selectionChanged(url) {
        if (!nameField || url.toString().length === 0) return
        if (folderJustEntered) {
            folderJustEntered = false
            return
        }
        const name = FileUrls.fileNameIn(fileDialog.item.currentFolder, url)
        if (name.length > 0) nameField.text = name
    }

    // Save is the Open button of Qt's panel under our title, taken over: Qt's own would save
    // where the field and the folder joined as text say, nameless or not, and replace a file
    // unasked. It is enabled while a name is typed.
    property Item saveButton: null
    function takeOverSave() {
        const buttons = FileUrls.shownButtonBox(Window.window)
        const button = buttons ? buttons.standardButton(T.Dialog.Open) : null
        if (!button) return
        if (button !== saveButton) {
            button.T.DialogButtonBox.buttonRole = T.DialogButtonBox.ActionRole
            button.clicked.connect(panel.save)
            // Qt sets it by its own selection.
            button.enabledChanged.connect(panel.enableSave)
            saveButton = button
        }
        enableSave()
    }
    function enableSave() {
        if (!saveButton || !nameField) return
        const named = nameField.text.trim().length > 0
        if (saveButton.enabled !== named) saveButton.enabled = named
    }

    // What the name typed asks for: nothing, a folder to go into, a file to write, or one to
    // replace once the owner has asked.
    function save() {
        if (!nameField || !fileDialog.item || !fileDialog.item.visible) return
        const choice = FileUrls.saveChoice(fileDialog.item.currentFolder, nameField.text, defaultSuffix)
        if (choice.kind === "folder") enterFolder(choice.folder)
        else if (choice.kind === "file") accept(choice.path)
        else if (choice.kind === "existingFile") replaceAsked(choice.path)
    }
    function enterFolder(url) {
        fileDialog.item.currentFolder = url
        nameField.text = proposedName
        keepName()
    }
    // The owner's answers to `replaceAsked`: `keepName()` leaves the panel as it was.
    function replace(path) { accept(path) }

    function finish(url) {
        const highlighted = mode === FilePanel.OpenFolder && shownList && shownList.currentItem
            ? shownList.currentItem.fileUrl : url
        shownList = null
        const path = acceptedPath.length > 0 ? acceptedPath : FileUrls.localPath(highlighted)
        const chosenHere = acceptedPath.length > 0
        acceptedPath = ""
        if (path.length === 0) panel.cancelled()
        else if (mode === FilePanel.SaveFile && !chosenHere) saveAcceptedByQt(path)
        else panel.picked(path)
    }
    // Qt's panel saves by itself a file row chosen twice (a double click, Return on it): a
    // file that is there, so the panel shows again and asks before it is replaced.
    property string pendingQuestion
    function saveAcceptedByQt(path) {
        const choice = FileUrls.saveChoice(FileUrls.home(), path, defaultSuffix)
        if (choice.kind === "file") {
            panel.picked(choice.path)
            return
        }
        pendingQuestion = choice.kind === "existingFile" ? choice.path : ""
        openAt(choice.folder, choice.name.length > 0 ? choice.name : proposedName)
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
