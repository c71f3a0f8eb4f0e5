import QtQuick
import QtQuick.Templates as T

// A one-line text input in the dark style.
T.TextField {
    id: control

    font: DS.body
    color: DS.textPrimary
    placeholderTextColor: DS.textGhost
    selectionColor: DS.alpha(DS.neonGreen, 0.35)
    selectedTextColor: DS.textPrimary
    leftPadding: 10
    rightPadding: 10
    topPadding: 7
    bottomPadding: 7
    implicitWidth: 200
    implicitHeight: contentHeight + topPadding + bottomPadding
    verticalAlignment: TextInput.AlignVCenter
    opacity: enabled ? 1 : 0.4

    DsText {
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        elide: Text.ElideRight
        visible: !control.length && !control.preeditText
    }

    background: FieldBackground {
        focused: control.activeFocus
    }
}
