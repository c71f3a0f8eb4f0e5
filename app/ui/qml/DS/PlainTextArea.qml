import QtQuick
import QtQuick.Templates as T

// Plain text over several lines, wrapped, in the dark style. Tab does not type a tab: it
// moves on to the next control, as Shift+Tab moves back.
T.TextArea {
    id: control

    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    font: DS.body
    color: DS.textPrimary
    placeholderTextColor: DS.textGhost
    selectionColor: DS.alpha(DS.neonGreen, 0.35)
    selectedTextColor: DS.textPrimary

    Keys.onTabPressed: (event) => {
        const next = nextItemInFocusChain(true)
        if (next && next !== control) next.forceActiveFocus(Qt.TabFocusReason)
    }

    DsText {
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        wrapMode: Text.Wrap
        visible: !control.length && !control.preeditText
    }
}
