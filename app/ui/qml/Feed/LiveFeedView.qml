import QtQuick
import Qt.labs.qmlmodels
import Varnel.DS
import Varnel.Feed

// The feed of the current run, one row per item and one per run of tool activity. The
// rows' open state lives in the model, so it survives rows scrolling out and back.
ListView {
    id: feed
    objectName: "liveFeed"
    property FeedRowModel rows
    // Follow the newest item as it arrives (not when first shown).
    property bool followsNewest: true

    // Rows fill the width inside the margins a host sets.
    readonly property real rowWidth: width - leftMargin - rightMargin

    model: rows
    spacing: 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // Rows are built only as they come into view. Rows built ahead, off screen, are built
    // in pieces between frames, and under load a glowing badge built that way could end
    // up drawn without its glow.
    cacheBuffer: 0

    Connections {
        target: feed.rows
        function onItemCountChanged() {
            if (feed.followsNewest && feed.rows.itemCount > 0) Qt.callLater(feed.positionViewAtEnd)
        }
    }

    // Rows arrive by kind: most rise into place while fading in, a thinking row only fades
    // in, the report card fades in growing from 95%.
    add: Transition {
        id: entry
        readonly property string kind: entry.ViewTransition.item ? entry.ViewTransition.item.objectName : ""
        readonly property bool rises: kind !== "thinkingRow" && kind !== "finalReportRow"
        ParallelAnimation {
            DsAnimation { property: "opacity"; from: 0; to: 1; motion: DS.springGentle }
            DsAnimation {
                property: "y"
                from: entry.ViewTransition.destination.y + (entry.rises ? 24 : 0)
                to: entry.ViewTransition.destination.y
                motion: DS.springGentle
            }
            DsAnimation { property: "scale"; from: entry.kind === "finalReportRow" ? 0.95 : 1; to: 1; motion: DS.springGentle }
        }
    }

    // The rows' delegate, for a host that swaps the model (see DebriefPhase).
    readonly property Component rowDelegate: chooser
    delegate: DelegateChooser {
        id: chooser
        role: "kind"
        DelegateChoice { roleValue: "setup"; SetupEventRow { width: feed.rowWidth } }
        DelegateChoice { roleValue: "thinking"; ThinkingRow { width: feed.rowWidth } }
        DelegateChoice { roleValue: "agentText"; AgentTextRow { width: feed.rowWidth } }
        DelegateChoice { roleValue: "screenshot"; ScreenshotRow { width: feed.rowWidth } }
        DelegateChoice { roleValue: "error"; ErrorRow { width: feed.rowWidth } }
        DelegateChoice {
            roleValue: "toolGroup"
            ToolGroupRow {
                width: feed.rowWidth
                onToggle: feed.rows.toggleExpanded(index)
            }
        }
        DelegateChoice {
            roleValue: "agentRow"
            AgentRow {
                width: feed.rowWidth
                onToggle: feed.rows.toggleExpanded(index)
            }
        }
        DelegateChoice {
            roleValue: "finalReport"
            FinalReportRow {
                width: feed.rowWidth
                onToggle: feed.rows.toggleExpanded(index)
                onCopy: text => FeedClipboard.copy(text)
            }
        }
    }
}
