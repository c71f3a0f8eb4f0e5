import QtQuick
import QtQuick.Layouts
import Varnel.DS

// One row of "Issues Found": a bug with its severity, or a failed case.
GlassCard {
    id: row
    property string badge
    property color badgeColor: DS.neonBlue
    property string symbol
    property string title
    property string detail
    property string location
    property bool failedWord: false
    width: parent ? parent.width : 0
    cornerRadius: 6
    padding: 16
    RowLayout {
        width: parent.width
        spacing: 10
        Icon {
            visible: row.symbol.length > 0
            name: row.symbol
            size: 14
            color: DS.neonRed
        }
        SeverityBadge {
            visible: row.badge.length > 0
            text: row.badge
            fill: row.badgeColor
            textColor: "white"
            pointSize: 8
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            DsText {
                objectName: "issueTitle"
                width: parent.width
                text: row.title
                font: DS.font(DS.body, 12, Font.DemiBold)
                color: DS.textPrimary
                wrapMode: Text.Wrap
            }
            DsText {
                width: parent.width
                visible: row.detail.length > 0
                text: row.detail
                font: DS.font(DS.body, 11, Font.Normal)
                color: DS.textSecondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            DsText {
                visible: row.location.length > 0
                text: row.location
                font: DS.monoSmall
                color: DS.neonPurple
            }
            DsText {
                visible: row.failedWord
                text: "FAILED"
                font: DS.font(DS.body, 9, Font.Bold)
                color: DS.neonRed
            }
        }
    }
}
