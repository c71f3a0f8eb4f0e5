import QtQuick
import QtQuick.Templates as T
import Varnel.DS

// A borderless row action: a small text or symbol in one colour.
T.Button {
    id: action
    property string iconName
    property color color: DS.neonBlue
    font: DS.font(DS.body, 9, Font.Medium)
    padding: 2
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: enabled ? (down ? 0.6 : 1) : 0.4
    contentItem: Item {
        implicitWidth: action.iconName ? glyph.implicitWidth : label.implicitWidth
        implicitHeight: action.iconName ? glyph.implicitHeight : label.implicitHeight
        Icon {
            id: glyph
            anchors.centerIn: parent
            visible: action.iconName.length > 0
            name: action.iconName || "circle"
            size: 9
            color: action.color
        }
        DsText {
            id: label
            anchors.centerIn: parent
            visible: action.iconName.length === 0
            text: action.text
            font: action.font
            color: action.color
        }
    }
}
