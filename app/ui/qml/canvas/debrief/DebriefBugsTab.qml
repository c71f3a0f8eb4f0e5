import QtQuick
import Varnel.Adapters
import Varnel.DS

// The Bugs tab: a card per bug of the report, or "No bugs found".
Column {
    id: bugs
    objectName: "bugsList"

    required property DebriefAdapter debrief

    spacing: 10

    EmptyStateView {
        objectName: "bugsEmpty"
        visible: bugs.debrief.bugCount === 0
        width: parent.width
        height: visible ? implicitHeight + 48 : 0
        icon: "ladybug"
        title: "No bugs found"
        subtitle: "All tests passed cleanly."
    }
    Repeater {
        model: bugs.debrief.reportBugs
        BugCard {
            required property var modelData
            width: parent.width
            severity: modelData.severity.toUpperCase()
            severityColor: DS.color(modelData.severityColor)
            title: modelData.title
            detail: modelData.description
            location: modelData.location
        }
    }
    Repeater {
        model: bugs.debrief.textBugTitles
        BugCard {
            required property string modelData
            width: parent.width
            title: modelData
        }
    }
}
