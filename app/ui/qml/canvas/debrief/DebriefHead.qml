import QtQuick
import Varnel.Adapters
import Varnel.DS

// The head of the debrief's list: the result card, the test-case cards, "Issues Found"
// and the tab bar.
Column {
    id: head

    required property CanvasController canvas
    readonly property DebriefAdapter debrief: canvas.debrief

    spacing: 24
    bottomPadding: 12

    DebriefResult {
        width: parent.width
        canvas: head.canvas
    }

    Flickable {
        objectName: "testCaseCardsRow"
        visible: head.debrief.testCases.length > 0
        width: parent.width
        height: visible ? cards.height : 0
        contentWidth: cards.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Row {
            id: cards
            spacing: 10
            Repeater {
                model: head.debrief.testCases
                TestCaseCard {
                    required property var modelData
                    objectName: "testCaseCard_" + modelData.id
                    caseId: modelData.id
                    name: modelData.description
                    status: modelData.status
                    stepCount: 0
                    isSelected: head.canvas.selectedTestCase === modelData.id
                    TapHandler { onTapped: head.canvas.selectedTestCase = parent.caseId }
                }
            }
        }
    }

    DebriefIssues {
        width: parent.width
        debrief: head.debrief
    }

    DebriefTabBar {
        canvas: head.canvas
    }
}
