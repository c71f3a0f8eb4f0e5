import QtQuick
// Qt's panel takes the look of the controls' style, which importing the controls sets up;
// the window is built from templates and imports none.
import QtQuick.Controls
import QtQuick.Dialogs

// The system's folder panel behind a FilePanel.
FolderDialog {
    required property FilePanel panel

    title: panel.title
    acceptLabel: panel.acceptLabel
    onAccepted: panel.finish(selectedFolder)
    onRejected: panel.cancelled()
}
