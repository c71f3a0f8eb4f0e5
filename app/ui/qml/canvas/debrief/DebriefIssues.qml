import QtQuick
import Varnel.Adapters
import Varnel.DS

// "Issues Found": the report's bugs, then the failed cases. Shown when the run failed a
// case or found a bug.
Column {
    id: issues
    objectName: "debriefErrorsSection"

    required property DebriefAdapter debrief

    visible: debrief.failedCount > 0 || debrief.bugCount > 0
    spacing: 10

    SectionHeader {
        icon: "exclamationmark.triangle"
        title: "Issues Found"
        color: DS.neonRed
    }
    // The decoded list or the text's bug lines, never both: one run of indices.
    Repeater {
        model: issues.debrief.reportBugs
        IssueRow {
            required property var modelData
            required property int index
            objectName: "issueBugRow_" + index
            badge: modelData.severity.toUpperCase()
            badgeColor: DS.color(modelData.severityColor)
            title: modelData.title
            detail: modelData.description
            location: modelData.location
        }
    }
    Repeater {
        model: issues.debrief.textBugTitles
        IssueRow {
            required property string modelData
            required property int index
            objectName: "issueBugRow_" + index
            title: modelData
        }
    }
    Repeater {
        model: issues.debrief.testCases
        IssueRow {
            required property var modelData
            objectName: "issueFailedCaseRow_" + modelData.id
            visible: modelData.status === "fail"
            height: visible ? implicitHeight : 0
            symbol: "xmark.circle.fill"
            title: modelData.id + ": " + modelData.description
            failedWord: true
        }
    }
}
