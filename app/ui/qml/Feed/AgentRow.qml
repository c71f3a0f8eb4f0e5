import QtQuick
import QtQuick.Layouts
import Varnel.DS
import Varnel.Feed

// Any other completion: one title line and three detail lines until the detail is
// tapped, which opens both in full.
Item {
    id: row
    objectName: "agentRow"
    readonly property bool expanded: model.expanded
    signal toggle()

    implicitHeight: layout.implicitHeight + 16

    RowLayout {
        id: layout
        x: 12
        y: 8
        width: parent.width - 24
        spacing: 10

        IconBadge {
            color: DS.alpha(DS.color(model.accent), 0.1)
            symbol: model.icon
            accent: DS.color(model.accent)
            symbolSize: 11
            Layout.alignment: Qt.AlignTop
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                DsText {
                    objectName: "agentRowTitle"
                    text: model.title
                    font: DS.font(DS.body, 12, Font.DemiBold)
                    wrapMode: Text.Wrap
                    maximumLineCount: row.expanded ? 100000 : 1
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                FeedTime {
                    time: model.timestamp
                    Layout.alignment: Qt.AlignTop
                }
            }
            DsText {
                objectName: "agentRowDetail"
                visible: model.detailLine !== undefined
                text: model.detailLine || ""
                font: DS.font(DS.body, 11)
                color: DS.textSecondary
                wrapMode: Text.Wrap
                maximumLineCount: row.expanded ? 100000 : 3
                elide: Text.ElideRight
                Layout.fillWidth: true
                TapHandler {
                    onTapped: row.toggle()
                }
            }
        }
    }
}
