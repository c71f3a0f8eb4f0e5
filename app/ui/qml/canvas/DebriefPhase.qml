import QtQuick
import QtQml.Models
import QtQuick.Layouts
import Varnel.DS
import Varnel.Feed
import Varnel.Phone

// What the canvas shows after a run: the device column, the divider, and one scrolling
// list whose head holds the result card, the test-case cards, "Issues Found" and the tab
// bar, and whose rows are the Feed tab's rows, built only as they come into view. The Bugs
// and Report tabs are its one row.
Item {
    id: debriefView
    objectName: "debriefPhase"

    required property var canvas
    required property FeedRowModel feedRows
    readonly property var debrief: canvas.debrief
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
        list.model = tab === "feed" ? feedRows : tabRow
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
        Column {
            width: list.rowWidth
            spacing: 24
            bottomPadding: 12
            onHeightChanged: Qt.callLater(list.keepTop)

            DebriefResult {
                width: parent.width
                canvas: debriefView.canvas
            }

            Flickable {
                objectName: "testCaseCardsRow"
                visible: debriefView.debrief.testCases.length > 0
                width: parent.width
                height: visible ? cards.height : 0
                contentWidth: cards.width
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Row {
                    id: cards
                    spacing: 10
                    Repeater {
                        model: debriefView.debrief.testCases
                        TestCaseCard {
                            required property var modelData
                            objectName: "testCaseCard_" + modelData.id
                            caseId: modelData.id
                            name: modelData.description
                            status: modelData.status
                            stepCount: 0
                            isSelected: debriefView.canvas.selectedTestCase === modelData.id
                            TapHandler { onTapped: debriefView.canvas.selectedTestCase = parent.caseId }
                        }
                    }
                }
            }

            Column {
                objectName: "debriefErrorsSection"
                visible: debriefView.debrief.failedCount > 0 || debriefView.debrief.bugCount > 0
                width: parent.width
                spacing: 10
                SectionHeader {
                    icon: "exclamationmark.triangle"
                    title: "Issues Found"
                    color: DS.neonRed
                }
                // The decoded list or the text's bug lines, never both: one run of indices.
                Repeater {
                    model: debriefView.debrief.reportBugs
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
                    model: debriefView.debrief.textBugTitles
                    IssueRow {
                        required property string modelData
                        required property int index
                        objectName: "issueBugRow_" + index
                        title: modelData
                    }
                }
                Repeater {
                    model: debriefView.debrief.testCases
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

            DebriefTabBar {
                canvas: debriefView.canvas
            }
        }
    }

    Component {
        id: bugsTab
        Column {
            objectName: "bugsList"
            width: list.rowWidth
            spacing: 10
            EmptyStateView {
                objectName: "bugsEmpty"
                visible: debriefView.debrief.bugCount === 0
                width: parent.width
                height: visible ? implicitHeight + 48 : 0
                icon: "ladybug"
                title: "No bugs found"
                subtitle: "All tests passed cleanly."
            }
            Repeater {
                model: debriefView.debrief.reportBugs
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
                model: debriefView.debrief.textBugTitles
                BugCard {
                    required property string modelData
                    width: parent.width
                    title: modelData
                }
            }
        }
    }

    Component {
        id: reportTab
        Column {
            objectName: "reportContent"
            width: list.rowWidth
            spacing: 8
            EmptyStateView {
                objectName: "reportEmpty"
                visible: !debriefView.debrief.hasReportText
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
                visible: debriefView.debrief.hasReportText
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
                    text: debriefView.debrief.reportText
                    font: DS.mono
                    color: DS.textSecondary
                }
            }
        }
    }

    // One row of "Issues Found": a bug with its severity, or a failed case.
    component IssueRow: GlassCard {
        property string badge
        property color badgeColor: DS.neonBlue
        property string symbol
        property string title
        property string detail
        property string location
        property bool failedWord: false
        width: parent ? parent.width : 0
        cornerRadius: 6
        padding: 16
        RowLayout {
            width: parent.width
            spacing: 10
            Icon {
                visible: symbol.length > 0
                name: symbol
                size: 14
                color: DS.neonRed
            }
            SeverityBadge {
                visible: badge.length > 0
                text: badge
                fill: badgeColor
                textColor: "white"
                pointSize: 8
            }
            Column {
                Layout.fillWidth: true
                spacing: 2
                DsText {
                    objectName: "issueTitle"
                    width: parent.width
                    text: title
                    font: DS.sans(12, Font.DemiBold)
                    color: DS.textPrimary
                    wrapMode: Text.Wrap
                }
                DsText {
                    width: parent.width
                    visible: detail.length > 0
                    text: detail
                    font: DS.sans(11, Font.Normal)
                    color: DS.textSecondary
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                DsText {
                    visible: location.length > 0
                    text: location
                    font: DS.monoSmall
                    color: DS.neonPurple
                }
                DsText {
                    visible: failedWord
                    text: "FAILED"
                    font: DS.sans(9, Font.Bold)
                    color: DS.neonRed
                }
            }
        }
    }

    // A bug of the Bugs tab.
    component BugCard: GlassCard {
        property string severity
        property color severityColor: DS.neonBlue
        property string title
        property string detail
        property string location
        objectName: "bugCard"
        cornerRadius: 10
        padding: 16
        Column {
            width: parent.width
            spacing: 6
            Row {
                spacing: 6
                SeverityBadge {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: severity.length > 0
                    text: severity
                    fill: severityColor
                    textColor: DS.bg950
                    pointSize: 9
                }
                DsText {
                    objectName: "bugTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: title
                    font: DS.sans(13, Font.DemiBold)
                    color: DS.textPrimary
                }
            }
            DsText {
                width: parent.width
                visible: detail.length > 0
                text: detail
                font: DS.bodySmall
                color: DS.textSecondary
                wrapMode: Text.Wrap
            }
            DsText {
                objectName: "bugLocation"
                visible: location.length > 0
                text: location
                font: DS.monoSmall
                color: DS.neonPurple
            }
        }
    }

    component SeverityBadge: Rectangle {
        property alias text: badgeText.text
        property color fill
        property color textColor
        property int pointSize: 9
        objectName: "severityBadge"
        implicitWidth: badgeText.implicitWidth + 12
        implicitHeight: badgeText.implicitHeight + 4
        radius: 3
        color: fill
        DsText {
            id: badgeText
            anchors.centerIn: parent
            font: DS.sans(parent.pointSize, Font.Bold)
            color: parent.textColor
        }
    }
}
