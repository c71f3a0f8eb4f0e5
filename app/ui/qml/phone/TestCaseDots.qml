import QtQuick
import Varnel.DS
import Varnel.Phone

// The live test cases under the mockup: a dot and the case's id each, green when it passed,
// red when it failed, ghost otherwise. `cases`: a model with the roles id and status (the
// phone's `liveTestCases`), so a case whose status moves changes its own dot alone.
Rectangle {
    id: dots

    property var cases: null
    // The cases shown.
    readonly property alias count: repeater.count

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 12
    radius: 20
    color: DS.alpha(DS.bg800, 0.8)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        Repeater {
            id: repeater
            model: dots.cases
            Row {
                required property var model
                readonly property color tint: DS.color(PhoneGeometry.dotColor(model.status))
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
                    text: model.id
                    font: DS.font(DS.body, 8, Font.Bold)
                    color: parent.tint
                }
            }
        }
    }
}
