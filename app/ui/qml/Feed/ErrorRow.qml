import QtQuick
import QtQuick.Layouts
import Varnel.DS
import Varnel.Feed

// A failure, its detail selectable in full.
TintedCard {
    objectName: "errorRow"
    accent: DS.neonRed
    fillOpacity: 0.04
    strokeOpacity: 0.12

    RowLayout {
        width: parent.width
        spacing: 10
        IconBadge {
            color: DS.errorDim
            symbol: "exclamationmark.triangle.fill"
            accent: DS.neonRed
            glowing: true
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            DsText {
                text: model.title
                font: DS.font(DS.body, 12, Font.Bold)
                color: DS.neonRed
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            SelectableText {
                objectName: "errorDetail"
                visible: model.hasDetail
                text: model.detail || ""
                font: DS.monoSmall
                color: DS.textSecondary
                Layout.fillWidth: true
            }
        }
        FeedTime {
            time: model.timestamp
        }
    }
}
