import QtQuick
import Varnel.Adapters

// "Save Test Case": an editor on the plan, the Figma address and the feed's flow, made each
// time the sheet opens.
TestCaseEditor {
    id: sheet
    objectName: "saveSheet"

    required property CanvasController canvas
    readonly property bool presented: canvas.showSaveSheet

    // A fresh editor each time the sheet is asked for (the first time, while this is still
    // being made, the question may be told twice).
    function follow() {
        if (!presented) editor = null
        else if (editor === null) editor = sheet.canvas.openSaveEditor()
    }
    onPresentedChanged: follow()
    Component.onCompleted: follow()
    onDismissed: sheet.canvas.showSaveSheet = false
}
