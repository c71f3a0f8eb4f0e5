import QtQuick
import QtQuick.Layouts
import Varnel.DS
import Varnel.Feed

// What the agent has been doing during a run: a strip of the newest eight items as
// chips, or, on request, the whole feed. Both follow the newest item.
Rectangle {
    id: log
    objectName: "liveActivityLog"
    property FeedRowModel rows
    property bool showFullLog: false

    color: DS.alpha(DS.bg900, 0.4)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            objectName: "activityLogHeader"
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 12
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: log.showFullLog = !log.showFullLog
            }
            RowLayout {
                id: header
                x: 16
                y: 6
                width: parent.width - 32
                spacing: 6
                Icon { name: "list.bullet"; size: 9; color: DS.textTertiary }
                DsText {
                    text: "Activity Log".toUpperCase()
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.5
                    color: DS.textTertiary
                }
                DsText {
                    objectName: "activityLogCount"
                    text: log.rows ? log.rows.itemCount : 0
                    font.family: DS.monoFamily
                    font.pixelSize: 9
                    font.weight: Font.Bold
                    color: DS.textGhost
                }
                Item { Layout.fillWidth: true }
                Icon {
                    name: log.showFullLog ? "chevron.down" : "chevron.up"
                    size: 8
                    weight: Font.Bold
                    color: DS.textGhost
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 0.5
            color: DS.borderSubtle
        }

        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: log.showFullLog ? fullLog : strip
        }
    }

    Component {
        id: fullLog
        LiveFeedView {
            objectName: "fullActivityLog"
            rows: log.rows
            topMargin: 16
            bottomMargin: 16
            leftMargin: 16
            rightMargin: 16
        }
    }

    Component {
        id: strip
        ListView {
            id: chips
            objectName: "activityChips"
            orientation: ListView.Horizontal
            spacing: 2
            leftMargin: 16
            rightMargin: 16
            clip: true
            // The chips read by index from one slot each: a new item changes the chips'
            // texts, and a new chip adds its own delegate. A list, or a count, given as the
            // model would build every chip again at each change.
            readonly property var recent: log.rows ? log.rows.recentChips : []
            model: ListModel { id: slots }
            function fitSlots() {
                while (slots.count < recent.length) slots.append({})
                if (slots.count > recent.length) slots.remove(recent.length, slots.count - recent.length)
            }
            onRecentChanged: fitSlots()
            Component.onCompleted: fitSlots()
            boundsBehavior: Flickable.StopAtBounds
            Connections {
                target: log.rows
                function onItemCountChanged() {
                    if (log.rows.itemCount > 0) Qt.callLater(chips.positionViewAtEnd)
                }
            }
            delegate: Item {
                required property int index
                readonly property var modelData: chips.recent[index] ?? {}
                readonly property color chipColor: DS.color(modelData.color)
                objectName: "activityChip"
                // A slot can outlive its entry for a moment while the feed empties.
                property bool isNewest: modelData.isNewest ?? false
                property string chipText: modelData.text ?? ""
                implicitWidth: chipRow.implicitWidth + 16
                height: ListView.view.height
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.implicitWidth
                    height: chipRow.implicitHeight + 8
                    radius: 6
                    color: parent.isNewest ? DS.alpha(parent.chipColor, 0.08) : "transparent"
                    RowLayout {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 4
                        NeonGlow {
                            implicitWidth: 5
                            implicitHeight: 5
                            color: chipColor
                            radius: 3
                            intensity: isNewest ? 0.5 : 0
                            Rectangle { width: 5; height: 5; radius: 2.5; color: chipColor }
                        }
                        DsText {
                            objectName: "activityChipText"
                            text: chipText
                            font.pixelSize: 10
                            font.weight: isNewest ? Font.DemiBold : Font.Normal
                            color: isNewest ? DS.textPrimary : DS.textTertiary
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
    }
}
