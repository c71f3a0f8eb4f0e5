import QtQuick
import QtQuick.Layouts
import Varnel.DS
import Varnel.Feed

// Setup progress in everyday words.
GlassCard {
    objectName: "setupEventRow"
    cornerRadius: 6
    padding: 0
    implicitHeight: layout.implicitHeight + 16

    RowLayout {
        id: layout
        x: 12
        y: 8
        width: parent.width - 24
        spacing: 10

        IconBadge {
            color: DS.infoDim
            symbol: model.icon
            accent: DS.neonBlue
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            DsText {
                text: model.friendlyTitle
                font: DS.font(DS.body, 12, Font.DemiBold)
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            DsText {
                objectName: "setupEventDetail"
                visible: (model.friendlyDetail || "") !== ""
                text: model.friendlyDetail || ""
                font: DS.font(DS.body, 11, Font.Normal, DS.layoutFor(text))
                color: DS.textSecondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        FeedTime {
            time: model.timestamp
        }
    }
}
