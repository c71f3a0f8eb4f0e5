import QtQuick
import Varnel.DS
import Varnel.Feed

// The activity log above the whole feed, both over one run's rows, as the canvas hosts them.
Rectangle {
    id: host
    required property FeedRowModel rows
    // The verdict colours the report's lines are checked against.
    readonly property color passColor: DS.neonGreen
    readonly property color failColor: DS.neonRed

    width: 900
    height: 900
    color: DS.bg950

    LiveActivityLog {
        id: log
        width: parent.width
        height: 72
        rows: host.rows
    }
    LiveFeedView {
        objectName: "hostedFeed"
        y: log.height
        width: parent.width
        height: parent.height - log.height
        rows: host.rows
        topMargin: 16
        bottomMargin: 16
        leftMargin: 24
        rightMargin: 24
    }
}
