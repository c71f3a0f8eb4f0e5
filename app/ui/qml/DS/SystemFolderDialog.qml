import QtQuick
import QtQuick.Dialogs

// The system's folder panel behind a FilePanel.
FolderDialog {
    required property FilePanel panel

    title: panel.title
    acceptLabel: panel.acceptLabel
    onAccepted: panel.finish(selectedFolder)
    onRejected: panel.cancelled()
}
