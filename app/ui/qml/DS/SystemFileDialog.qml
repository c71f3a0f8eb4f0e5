import QtQuick
// Qt's panel takes the look of the controls' style, which importing the controls sets up;
// the window is built from templates and imports none.
import QtQuick.Controls
import QtQuick.Dialogs

// The system's file panel behind a FilePanel: a file to open or to save.
FileDialog {
    required property FilePanel panel

    title: panel.title
    fileMode: panel.mode === FilePanel.SaveFile ? FileDialog.SaveFile : FileDialog.OpenFile
    nameFilters: panel.nameFilters
    acceptLabel: panel.shownAcceptLabel
    onAccepted: panel.finish(selectedFile)
    onRejected: panel.cancelled()
    onCurrentFolderChanged: panel.folderEntered()
    onSelectedFileChanged: panel.selectionChanged(selectedFile)
}
