import QtQuick
import Varnel.DS
import Varnel.Phone

// The live test cases under the mockup: a dot and the case's id each, green when it passed,
// red when it failed, ghost otherwise. `cases`: a list of {id, status}.
Rectangle {
    id: dots

    property var cases: []

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 12
    radius: 20
    color: DS.alpha(DS.bg800, 0.8)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Repeater {
            model: dots.cases
            Row {
                required property var modelData
                readonly property color tint: DS.color(PhoneGeometry.dotColor(modelData.status))
                spacing: 3
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: parent.tint
                }
                DsText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.id
                    font: DS.sans(8, Font.Bold)
                    color: parent.tint
                }
            }
        }
    }
}
