import QtQuick
import Varnel.Adapters
import Varnel.DS

// Feed, Bugs and Report: the chosen tab in green on the accent tint, the Bugs tab with the
// bug count. The choice lives in the canvas, so a later run's debrief opens on it.
Row {
    id: bar
    objectName: "debriefTabBar"

    required property CanvasController canvas

    spacing: 4

    Repeater {
        model: [{ key: "feed", title: "Feed" }, { key: "bugs", title: "Bugs" }, { key: "report", title: "Report" }]
        PlainButton {
            id: tabButton
            required property var modelData
            readonly property bool selected: bar.canvas.debriefTab === modelData.key
            objectName: "tab_" + modelData.key
            implicitWidth: label.implicitWidth + 28
            implicitHeight: label.implicitHeight + 14
            pointingHand: true
            onClicked: bar.canvas.debriefTab = tabButton.modelData.key

            Rectangle {
                objectName: "tabBackground"
                anchors.fill: parent
                radius: 6
                color: tabButton.selected ? DS.accentDim : "transparent"
            }
            Row {
                id: label
                anchors.centerIn: parent
                spacing: 4
                DsText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: tabButton.modelData.title
                    font: DS.font(DS.body, 12, Font.DemiBold)
                    color: tabButton.selected ? DS.neonGreen : DS.textTertiary
                }
                CountBadge {
                    objectName: tabButton.modelData.key === "bugs" ? "bugsBadge" : ""
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tabButton.modelData.key === "bugs" && count > 0
                    count: tabButton.modelData.key === "bugs" ? bar.canvas.debrief.bugCount : 0
                    color: DS.neonRed
                }
            }
        }
    }
}
