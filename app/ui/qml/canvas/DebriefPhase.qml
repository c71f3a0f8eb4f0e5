import QtQuick
import QtQml.Models
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.Feed
import Varnel.Phone

// What the canvas shows after a run: the device column, the divider, and one scrolling
// list whose head holds the result card, the test-case cards, "Issues Found" and the tab
// bar, and whose rows are the Feed tab's rows, built only as they come into view. The Bugs
// and Report tabs are its one row.
Item {
    id: debriefView
    objectName: "debriefPhase"

    required property CanvasController canvas
    required property FeedRowModel feedRows
    readonly property DebriefAdapter debrief: canvas.debrief
    readonly property string tab: canvas.debriefTab

    RowLayout {
        anchors.fill: parent
        spacing: 0

        DeviceColumn {
            objectName: "debriefDeviceColumn"
            Layout.preferredWidth: debriefView.canvas.phonePanelWidth
            Layout.fillHeight: true
            canvas: debriefView.canvas
            heightFactor: 0.35
        }

        ResizableDivider {
            Layout.fillHeight: true
            canvas: debriefView.canvas
        }

        LiveFeedView {
            id: list
            objectName: "debriefList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The debrief opens on its result; it does not run after new rows.
            followsNewest: false
            rows: debriefView.feedRows
            topMargin: 24
            bottomMargin: 24
            leftMargin: 24
            rightMargin: 24
            header: head
            currentIndex: -1
            // The head is made after the rows and grows as the report is read: the list
            // stays on the result card until the user scrolls.
            property bool userScrolled: false
            onMovementStarted: userScrolled = true
            // The offset from the head's top kept across a tab switch: the new rows send the
            // list back to its start, and until they are laid out the offset may lie past
            // their end. It is put back as the list lays them out, and let go once reached or
            // when anything else moves the list (the user's scroll).
            property real keptOffset: NaN
            property bool puttingBack: false
            function keepOffset(offset) {
                keptOffset = offset
                putBack()
            }
            function putBack() {
                if (isNaN(keptOffset)) return
                const first = originY - topMargin
                const last = Math.max(first, originY + contentHeight + bottomMargin - height)
                const wanted = originY + keptOffset
                puttingBack = true
                contentY = Math.max(first, Math.min(wanted, last))
                puttingBack = false
                if (wanted <= last) keptOffset = NaN
            }
            onContentHeightChanged: putBack()
            onOriginYChanged: putBack()
            onContentYChanged: if (!puttingBack) keptOffset = NaN
            function keepTop() {
                if (!userScrolled) contentY = originY - topMargin
            }
            Component.onCompleted: {
                debriefView.showTab()
                Qt.callLater(keepTop)
            }
        }
    }

    // The chosen tab's rows at the scroll the list had: a new model puts the list back at
    // its top, and the tab bar with the content just chosen out of sight.
    onTabChanged: {
        // From the head's top: the list's origin moves with its rows.
        const offset = list.contentY - list.originY
        showTab()
        list.keepOffset(offset)
    }
    function showTab() {
        if (tab !== "feed") {
            list.model = tabRow
            return
        }
        list.model = feedRows
        // Handed the tab's ObjectModel, the list threw away the delegate model it had made
        // for the rows, delegate and all: the new one it makes has none until given one.
        list.delegate = list.rowDelegate
    }

    // The Bugs or Report tab as the list's one row. Not a foot under no rows: a list without
    // rows goes back to its start each time it lays out (as its head or foot grows).
    ObjectModel {
        id: tabRow
        Loader {
            width: list.rowWidth
            active: debriefView.tab !== "feed"
            sourceComponent: debriefView.tab === "bugs" ? bugsTab : reportTab
        }
    }

    Component {
        id: head
        DebriefHead {
            width: list.rowWidth
            canvas: debriefView.canvas
            onHeightChanged: Qt.callLater(list.keepTop)
        }
    }

    Component {
        id: bugsTab
        DebriefBugsTab {
            width: list.rowWidth
            debrief: debriefView.debrief
        }
    }

    Component {
        id: reportTab
        DebriefReportTab {
            width: list.rowWidth
            debrief: debriefView.debrief
        }
    }
}
