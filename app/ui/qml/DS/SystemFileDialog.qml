import QtQuick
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
}
