import QtQuick
import QtQuick.Window
import Varnel.DS
import Varnel.Feed

// The live feed and the activity log over a whole recorded run, for review and
// screenshots: every row kind, a tool group open and closed, the report card, and both
// forms of the log.
Window {
    id: window

    width: 1200
    height: 800
    visible: true
    color: DS.bg950
    title: "Varnel live feed"

    required property FeedRowModel rows
    readonly property var shotNames: ["rows", "group-open", "report", "report-closed", "log-strip", "log-full"]

    function rowOfKind(kind) {
        for (let i = 0; i < rows.rowCount(); ++i) {
            if (rows.data(rows.index(i, 0), 257) === kind) return i
        }
        return -1
    }

    function setExpanded(row, open) {
        if (row >= 0 && rows.data(rows.index(row, 0), 276) !== open) rows.toggleExpanded(row)
    }

    function showShot(name) {
        DS.animationScale = 0
        setExpanded(rowOfKind("toolGroup"), name === "group-open")
        setExpanded(rowOfKind("finalReport"), name !== "report-closed")
        log.showFullLog = name === "log-full"
        atEnd = name === "report" || name === "report-closed"
        shotReady = false
        position.lastY = -1
        position.steady = 0
        position.seenFrames = -1
        position.restart()
    }

    property bool atEnd: false
    // Read by the shot taker: false until the view has stopped moving.
    property bool shotReady: true

    // Rows measure themselves as their layouts settle, frame by frame: position again after
    // each new frame until the view stays put for three.
    property int frames: 0
    onFrameSwapped: frames += 1

    Timer {
        id: position
        property real lastY: -1
        property int steady: 0
        property int seenFrames: -1
        interval: 20
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            if (window.frames === seenFrames) {
                window.requestUpdate()
                return
            }
            seenFrames = window.frames
            feed.forceLayout()
            // By the report's own size, not by the estimated end of the list.
            if (window.atEnd) feed.positionViewAtIndex(window.rowOfKind("finalReport"), ListView.End)
            else feed.positionViewAtBeginning()
            steady = feed.contentY === lastY ? steady + 1 : 0
            lastY = feed.contentY
            if (steady >= 3) {
                stop()
                window.shotReady = true
            }
        }
    }

    GridBackground {
        anchors.fill: parent
    }

    LiveFeedView {
        id: feed
        x: 24
        y: 24
        width: 620
        height: parent.height - 48
        rows: window.rows
        followsNewest: false
    }

    LiveActivityLog {
        id: log
        x: 680
        y: 24
        width: 496
        height: showFullLog ? parent.height - 48 : 80
        rows: window.rows
    }
}
