import QtQuick
import Qt.labs.qmlmodels
import Varnel.DS

// The feed of the current run, one row per item and one per run of tool activity. The
// rows' open state lives in the model, so it survives rows scrolling out and back.
ListView {
    id: feed
    objectName: "liveFeed"
    property FeedRowModel rows
    // Follow the newest item as it arrives (not when first shown).
    property bool followsNewest: true
    signal copyRequested(string text)

    model: rows
    spacing: 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    cacheBuffer: 400

    Connections {
        target: feed.rows
        function onItemCountChanged() {
            if (feed.followsNewest && feed.rows.itemCount > 0) Qt.callLater(feed.positionViewAtEnd)
        }
    }

    add: Transition {
        ParallelAnimation {
            DsAnimation { property: "opacity"; from: 0; to: 1; motion: DS.springGentle }
            DsAnimation { property: "y"; from: feed.height; motion: DS.springGentle }
        }
    }

    delegate: DelegateChooser {
        role: "kind"
        DelegateChoice { roleValue: "setup"; SetupEventRow { width: ListView.view.width } }
        DelegateChoice { roleValue: "thinking"; ThinkingRow { width: ListView.view.width } }
        DelegateChoice { roleValue: "agentText"; AgentTextRow { width: ListView.view.width } }
        DelegateChoice { roleValue: "screenshot"; ScreenshotRow { width: ListView.view.width } }
        DelegateChoice { roleValue: "error"; ErrorRow { width: ListView.view.width } }
        DelegateChoice {
            roleValue: "toolGroup"
            ToolGroupRow {
                required property int index
                width: ListView.view.width
                onToggle: feed.rows.toggleExpanded(index)
            }
        }
        DelegateChoice {
            roleValue: "agentRow"
            AgentRow {
                required property int index
                width: ListView.view.width
                onToggle: feed.rows.toggleExpanded(index)
            }
        }
        DelegateChoice {
            roleValue: "finalReport"
            FinalReportRow {
                required property int index
                width: ListView.view.width
                onToggle: feed.rows.toggleExpanded(index)
                onCopy: text => feed.copyRequested(text)
            }
        }
    }
}
