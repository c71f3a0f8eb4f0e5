import QtQuick
import Varnel.Adapters
import Varnel.DS
import Varnel.Feed

// The Report tab: the report's text, selectable, or "No report".
Column {
    id: report
    objectName: "reportContent"

    required property DebriefAdapter debrief

    spacing: 8

    EmptyStateView {
        objectName: "reportEmpty"
        visible: !report.debrief.hasReportText
        width: parent.width
        height: visible ? implicitHeight + 48 : 0
        icon: "doc.text"
        title: "No report"
        subtitle: "Report will appear after test completion."
    }
    // The glass card's look without its clipping layer, which a long report would
    // outgrow.
    Rectangle {
        objectName: "reportCard"
        visible: report.debrief.hasReportText
        width: parent.width
        height: reportText.implicitHeight + 32
        radius: 10
        color: DS.alpha(DS.bg900, 0.8)
        border.color: DS.borderSubtle
        border.width: 0.5
        SelectableText {
            id: reportText
            objectName: "reportText"
            x: 16
            y: 16
            width: parent.width - 32
            text: report.debrief.reportText
            font: DS.mono
            color: DS.textSecondary
        }
    }
}
