import QtQuick
import QtQuick.Layouts
import Varnel.DS
import Varnel.Feed

// The agent's prose.
TintedCard {
    objectName: "agentTextRow"
    accent: DS.neonGreen
    fillOpacity: 0.03
    strokeOpacity: 0.08

    ColumnLayout {
        width: parent.width
        spacing: 6
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            IconBadge {
                color: DS.accentDim
                symbol: "bubble.left.fill"
                accent: DS.neonGreen
            }
            DsText {
                text: model.title
                font: DS.font(DS.body, 13, Font.Bold)
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            FeedTime {
                time: model.timestamp
            }
        }
        SelectableText {
            objectName: "agentTextDetail"
            visible: model.hasDetail
            text: model.detail || ""
            color: DS.alpha(DS.textPrimary, 0.85)
            Layout.leftMargin: 36
            Layout.fillWidth: true
        }
    }
}
