import QtQuick
import QtTest
import Varnel.DS
import Varnel.Feed

// The live feed and the activity log over the sixty-item fixture run.
Item {
    id: root
    width: 700
    height: 900

    Component {
        id: tallFeed
        LiveFeedView { width: 640; height: 20000; rows: fixture.rows; followsNewest: false }
    }
    Component {
        id: shortFeed
        LiveFeedView { width: 640; height: 300; rows: fixture.rows }
    }
    Component {
        id: activityLog
        LiveActivityLog { width: 640; height: 600; rows: fixture.rows }
    }

    TestCase {
        name: "LiveFeed"
        when: windowShown

        function init() {
            DS.animationScale = 0
            fixture.reset()
        }

        function rowsNamed(view, name) {
            const found = []
            for (let i = 0; i < view.count; ++i) {
                const item = view.itemAtIndex(i)
                if (item && item.objectName === name) found.push(item)
            }
            return found
        }

        function test_everyRowKindIsShown() {
            const view = createTemporaryObject(tallFeed, root)
            view.forceLayout()
            for (const name of ["setupEventRow", "thinkingRow", "agentTextRow", "toolGroupRow", "screenshotRow",
                                "errorRow", "agentRow", "finalReportRow"])
                verify(rowsNamed(view, name).length > 0, name)
            // The session id item has no row; 60 items make 25 rows.
            compare(view.count, 25)
        }

        function test_aGroupStaysOpenAsItGrowsAndWhenScrolledBack() {
            fixture.clear()
            fixture.append("toolCall", "tap")
            for (let i = 0; i < 30; ++i) fixture.append("agentText", "filler " + i)
            const view = createTemporaryObject(shortFeed, root)
            view.followsNewest = false
            view.positionViewAtBeginning()
            let group = view.itemAtIndex(0)
            compare(group.objectName, "toolGroupRow")
            mouseClick(findChild(group, "toolGroupHeader"))
            verify(group.expanded)

            // Scrolled off, the row is destroyed; back again, it is open.
            view.positionViewAtEnd()
            view.positionViewAtBeginning()
            view.forceLayout()
            group = view.itemAtIndex(0)
            verify(group.expanded)
            compare(findChild(group, "toolGroupMembers").visible, true)

            // A group growing keeps its state: a fresh feed whose last run grows.
            fixture.clear()
            fixture.append("toolCall", "tap")
            tryCompare(view, "count", 1)
            view.forceLayout()
            group = view.itemAtIndex(0)
            mouseClick(findChild(group, "toolGroupHeader"))
            fixture.append("toolResult", "done")
            fixture.append("toolCall", "swipe")
            compare(view.count, 1)
            view.forceLayout()
            group = view.itemAtIndex(0)
            verify(group.expanded)
            compare(findChild(group, "toolGroupCount").visible, true)
        }

        function test_agentRowOpensOnItsDetail() {
            const view = createTemporaryObject(tallFeed, root)
            view.forceLayout()
            const row = rowsNamed(view, "agentRow")[0]
            verify(!row.expanded)
            compare(findChild(row, "agentRowTitle").maximumLineCount, 1)
            mouseClick(findChild(row, "agentRowDetail"))
            verify(row.expanded)
            verify(findChild(row, "agentRowTitle").maximumLineCount > 1)
            mouseClick(findChild(row, "agentRowDetail"))
            verify(!row.expanded)
        }

        function test_copyPutsTheWholeReportOnTheClipboardWithoutFolding() {
            const view = createTemporaryObject(tallFeed, root)
            view.forceLayout()
            const report = rowsNamed(view, "finalReportRow")[0]
            verify(report.expanded)
            mouseClick(findChild(report, "copyReportButton"))
            compare(fixture.copied, report.detail)
            verify(fixture.copied.indexOf("## Summary") === 0)
            verify(report.expanded)
            compare(findChild(report, "reportBody").visible, true)

            // The header folds the card and hides the body.
            mouseClick(findChild(report, "finalReportHeader"), 10, 10)
            verify(!report.expanded)
            compare(findChild(report, "reportBody").visible, false)
        }

        function test_nineItemsGiveEightChipsTheNewestHighlighted() {
            fixture.clear()
            for (let i = 0; i < 9; ++i) fixture.append("agentText", "item " + i)
            const log = createTemporaryObject(activityLog, root)
            const chips = findChild(log, "activityChips")
            compare(chips.count, 8)
            chips.forceLayout()
            compare(chips.itemAtIndex(0).chipText, "item 1")
            compare(chips.itemAtIndex(7).chipText, "item 8")
            verify(chips.itemAtIndex(7).isNewest)
            verify(!chips.itemAtIndex(6).isNewest)
            fixture.append("error", "boom")
            chips.forceLayout()
            compare(chips.itemAtIndex(7).chipText, "Error")
            verify(chips.itemAtIndex(7).isNewest)
            verify(!chips.itemAtIndex(6).isNewest)
        }

        function test_theFullLogFollowsTheNewestItem() {
            const log = createTemporaryObject(activityLog, root)
            mouseClick(findChild(log, "activityLogHeader"))
            verify(log.showFullLog)
            const full = findChild(log, "fullActivityLog")
            verify(full !== null)
            // Shown first at its beginning; the next item brings the newest into view.
            verify(full.atYBeginning)
            fixture.append("agentText", "the newest")
            tryVerify(() => {
                const last = full.itemAtIndex(full.count - 1)
                return last !== null && last.y + last.height <= full.contentY + full.height + 1
            })
            mouseClick(findChild(log, "activityLogHeader"))
            verify(!log.showFullLog)
        }
    }
}
