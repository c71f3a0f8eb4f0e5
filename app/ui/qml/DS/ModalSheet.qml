import QtQuick
import QtQuick.Templates as T

// The window's one modal form: a sheet centred over the dimmed backdrop, which takes every
// click outside the sheet, so nothing under it acts, and closes nothing. The sheet closes by
// its own buttons or Escape (`closePolicy`). Every sheet and alert is one; a FilePanel shows
// Qt's own panel the same way.
T.Popup {
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    // A template popup has no size of its own: without it the card behind the content is
    // zero high and the window shows through.
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape

    T.Overlay.modal: ModalBackdrop {}
}
