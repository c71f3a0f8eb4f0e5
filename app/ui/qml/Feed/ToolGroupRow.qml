import QtQuick
import QtQuick.Layouts
import Varnel.DS
import Varnel.Feed

// One run of tool calls and results: a badge naming the kind of tool, what the agent is
// doing, the count from two on; opened, every member with a short name and detail.
Rectangle {
    id: row
    objectName: "toolGroupRow"
    readonly property bool expanded: model.expanded
    readonly property color providerColor: DS.color(model.providerColor)
    readonly property var members: model.members
    signal toggle()

    implicitHeight: layout.implicitHeight
    radius: 6
    color: DS.alpha(providerColor, 0.02)

    ColumnLayout {
        id: layout
        width: parent.width
        spacing: 0

        Item {
            objectName: "toolGroupHeader"
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 12
            TapHandler { onTapped: row.toggle() }
            RowLayout {
                id: header
                x: 12
                y: 6
                width: parent.width - 24
                spacing: 8
                Rectangle {
                    objectName: "toolGroupBadge"
                    implicitWidth: badge.implicitWidth + 16
                    implicitHeight: badge.implicitHeight + 8
                    radius: height / 2
                    gradient: Gradient {
                        orientation: Gradient.Vertical
                        GradientStop { position: 0; color: Qt.lighter(row.providerColor, 1.15) }
                        GradientStop { position: 1; color: row.providerColor }
                    }
                    RowLayout {
                        id: badge
                        anchors.centerIn: parent
                        spacing: 4
                        Icon { name: model.providerIcon; size: 9; weight: Font.Bold; color: "white" }
                        DsText { text: model.providerName; font: DS.font(DS.body, 10, Font.Bold); color: "white" }
                    }
                }
                DsText {
                    objectName: "toolGroupSummary"
                    text: model.summary
                    font: DS.font(DS.body, 11)
                    color: DS.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Rectangle {
                    objectName: "toolGroupCount"
                    visible: model.count >= 2
                    implicitWidth: countText.implicitWidth + 10
                    implicitHeight: countText.implicitHeight + 2
                    radius: height / 2
                    color: DS.alpha(row.providerColor, 0.6)
                    DsText {
                        id: countText
                        anchors.centerIn: parent
                        text: model.count
                        font: DS.font(DS.body, 9, Font.Bold)
                        color: "white"
                    }
                }
                Icon {
                    name: row.expanded ? "chevron.down" : "chevron.right"
                    size: 8
                    weight: Font.Bold
                    color: DS.textTertiary
                }
            }
        }

        Column {
            objectName: "toolGroupMembers"
            visible: row.expanded
            spacing: 3
            bottomPadding: 6
            leftPadding: 40
            Layout.fillWidth: true
            Repeater {
                model: row.expanded ? row.members : []
                RowLayout {
                    required property var modelData
                    spacing: 6
                    width: row.width - 52
                    Rectangle {
                        width: 4
                        height: 4
                        radius: 2
                        color: modelData.isCall ? row.providerColor : DS.textTertiary
                    }
                    DsText { text: modelData.name; font: DS.font(DS.body, 10); color: DS.textSecondary }
                    DsText {
                        visible: modelData.hasDetail
                        text: modelData.detail
                        font: DS.font(DS.body, 10)
                        color: DS.textTertiary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
