import QtQuick
import Varnel.DS

// A bug's severity in capitals on its colour.
Rectangle {
    id: badge
    property alias text: badgeText.text
    property color fill
    property color textColor
    property int pointSize: 9
    objectName: "severityBadge"
    implicitWidth: badgeText.implicitWidth + 12
    implicitHeight: badgeText.implicitHeight + 4
    radius: 3
    color: fill
    DsText {
        id: badgeText
        anchors.centerIn: parent
        font: DS.font(DS.body, badge.pointSize, Font.Bold)
        color: badge.textColor
    }
}
