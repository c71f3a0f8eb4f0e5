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
                    font: DS.font(DS.body, 10, Font.DemiBold, { letterSpacing: 0.5 })
                    color: DS.textTertiary
                }
                DsText {
                    objectName: "activityLogCount"
                    text: log.rows ? log.rows.itemCount : 0
                    font: DS.font(DS.mono, 9, Font.Bold)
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
            // The chips change their words in place as items arrive; a chip is added only
            // while there are fewer than eight.
            model: log.rows ? log.rows.recentChips : null
            boundsBehavior: Flickable.StopAtBounds
            Connections {
                target: log.rows
                function onItemCountChanged() {
                    if (log.rows.itemCount > 0) Qt.callLater(chips.positionViewAtEnd)
                }
            }
            delegate: Item {
                required property bool isNewest
                required property string chipText
                required property int colorValue
                readonly property color chipColor: DS.color(colorValue)
                objectName: "activityChip"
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
                        // Only the newest chip's dot glows; a glow at rest draws nothing but
                        // is six layers to build, so the other chips have the bare dot.
                        Loader {
                            Layout.preferredWidth: 5
                            Layout.preferredHeight: 5
                            sourceComponent: isNewest ? glowingDot : dot
                        }
                        Component {
                            id: dot
                            Rectangle { width: 5; height: 5; radius: 2.5; color: chipColor }
                        }
                        Component {
                            id: glowingDot
                            NeonGlow {
                                color: chipColor
                                radius: 3
                                intensity: 0.5
                                Rectangle { width: 5; height: 5; radius: 2.5; color: chipColor }
                            }
                        }
                        DsText {
                            objectName: "activityChipText"
                            text: chipText
                            font: DS.font(DS.body, 10, isNewest ? Font.DemiBold : Font.Normal)
                            color: isNewest ? DS.textPrimary : DS.textTertiary
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
    }
}
