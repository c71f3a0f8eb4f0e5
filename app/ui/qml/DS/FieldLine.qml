import QtQuick
import QtQuick.Layouts

// A control line drawn as one input field: its children sit in a row inside.
Rectangle {
    default property alias content: line.data
    width: parent ? parent.width : implicitWidth
    implicitHeight: line.implicitHeight + 14
    radius: 6
    color: DS.bg700
    border.color: DS.borderSubtle
    border.width: 0.5
    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6
    }
}
