import QtQuick
import QtQuick.Layouts
import Varnel.DS

// A library entry's row: a horizontal line of its parts, on a rounded dark card.
Rectangle {
    id: row

    default property alias content: line.data

    implicitHeight: line.implicitHeight + 12
    radius: 8
    color: DS.bg800

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 8
    }
}
