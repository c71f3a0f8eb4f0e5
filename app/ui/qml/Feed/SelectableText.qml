import QtQuick
import Varnel.DS
import Varnel.Feed

// Agent text the user can select and copy: read-only, plain text only.
TextEdit {
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: DS.textPrimary
    selectionColor: DS.alpha(DS.neonBlue, 0.4)
    font: DS.bodySmall
    renderType: Text.QtRendering
}
