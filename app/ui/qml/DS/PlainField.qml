import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T

// A bare text field for a FieldLine: monospaced, with its placeholder drawn while empty.
T.TextField {
    Layout.fillWidth: true
    Layout.alignment: Qt.AlignVCenter
    implicitWidth: 100
    implicitHeight: Math.max(contentHeight, 16)
    padding: 0
    font: DS.monoSmall
    color: DS.textPrimary
    placeholderTextColor: DS.textGhost
    selectionColor: DS.alpha(DS.neonGreen, 0.35)
    verticalAlignment: TextInput.AlignVCenter
    DsText {
        anchors.verticalCenter: parent.verticalCenter
        text: parent.placeholderText
        font: parent.font
        color: parent.placeholderTextColor
        visible: parent.text.length === 0 && !parent.activeFocus
        elide: Text.ElideRight
        width: parent.width
    }
}
