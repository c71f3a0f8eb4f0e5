import QtQuick
import Varnel.DS

// A bug of the Bugs tab.
GlassCard {
    id: card
    property string severity
    property color severityColor: DS.neonBlue
    property string title
    property string detail
    property string location
    objectName: "bugCard"
    cornerRadius: 10
    padding: 16
    Column {
        width: parent.width
        spacing: 6
        Row {
            spacing: 6
            SeverityBadge {
                anchors.verticalCenter: parent.verticalCenter
                visible: card.severity.length > 0
                text: card.severity
                fill: card.severityColor
                textColor: DS.bg950
                pointSize: 9
            }
            DsText {
                objectName: "bugTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: card.title
                font: DS.font(DS.body, 13, Font.DemiBold)
                color: DS.textPrimary
            }
        }
        DsText {
            width: parent.width
            visible: card.detail.length > 0
            text: card.detail
            font: DS.bodySmall
            color: DS.textSecondary
            wrapMode: Text.Wrap
        }
        DsText {
            objectName: "bugLocation"
            visible: card.location.length > 0
            text: card.location
            font: DS.monoSmall
            color: DS.neonPurple
        }
    }
}
