import QtQuick
import Varnel.DS

// A button's label: a symbol and a text on one line, the symbol before the text or after it.
Row {
    id: label

    property string icon
    property string text
    property font font: DS.body
    property color color: DS.textPrimary
    property bool iconAfter: false
    property int iconWeight: Font.DemiBold
    property real iconSize: 10

    layoutDirection: iconAfter ? Qt.RightToLeft : Qt.LeftToRight

    Icon {
        anchors.verticalCenter: parent.verticalCenter
        name: label.icon
        size: label.iconSize
        weight: label.iconWeight
        color: label.color
    }
    DsText {
        anchors.verticalCenter: parent.verticalCenter
        text: label.text
        font: label.font
        color: label.color
    }
}
