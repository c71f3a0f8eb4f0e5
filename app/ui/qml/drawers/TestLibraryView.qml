import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The "Test Library" drawer's content: the header with sync, count badge and add button,
// the three tabs, and the selected tab's list, each entry run with one click. While it is
// on screen it syncs every minute. Rules and data live in the library controller; entry
// texts come from the app under test and are shown as plain text (DsText).
Rectangle {
    id: view

    required property LibraryController library

    color: DS.bg900
    Component.onCompleted: library.shown()
    Component.onDestruction: library.hidden()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8

            GhostButton {
                id: syncButton
                objectName: "syncButton"
                color: DS.neonPurple
                enabled: !view.library.isSyncing
                text: view.library.isSyncing ? "Syncing..." : "Sync"
                leftPadding: 10
                rightPadding: 10
                topPadding: 4
                bottomPadding: 4
                contentItem: Row {
                    spacing: 3
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.triangle.2.circlepath"
                        size: 9
                        color: DS.neonPurple
                    }
                    DsText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: syncButton.text
                        font: DS.captionSmall
                        color: DS.neonPurple
                    }
                }
                onClicked: view.library.sync()
            }
            Item { Layout.fillWidth: true }
            CountBadge {
                objectName: "totalBadge"
                count: view.library.totalCount
                color: DS.neonGreen
            }
            PlainIconButton {
                objectName: "addButton"
                iconName: "plus.circle.fill"
                iconSize: 16
                iconColor: DS.neonGreen
                onClicked: view.library.openAdd()
            }
        }

        // Tab bar.
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            implicitHeight: tabRow.implicitHeight + 4
            radius: 8
            color: DS.bg800

            Row {
                id: tabRow
                anchors.fill: parent
                anchors.margins: 2
                spacing: 2
                Repeater {
                    model: view.library.tabTitles
                    LibraryTabButton {
                        required property int index
                        required property string modelData
                        objectName: "tabButton" + index
                        width: (tabRow.width - 2 * tabRow.spacing) / 3
                        title: modelData
                        count: index === 0 ? view.library.flowCount
                             : index === 1 ? view.library.savedCount : view.library.checklistCount
                        selected: view.library.selectedTab === index
                        onClicked: view.library.selectedTab = index
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 0.5
            color: DS.borderSubtle
        }

        // The selected tab; each list builds only the rows in view, and the lists of the
        // other tabs none (they take their model when their tab is chosen).
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            LibraryList {
                objectName: "flowsList"
                anchors.fill: parent
                visible: view.library.selectedTab === 0
                model: visible ? view.library.flows : null
                entryCount: view.library.flowCount
                emptyIcon: "record.circle"
                emptyTitle: "No recorded flows"
                emptySubtitle: "Record a flow in Tessik"
                delegate: LibraryRow {
                    id: flowRow
                    required property string entryId
                    required property string name
                    required property string flowDescription
                    required property int stepCount
                    objectName: "flowRow"
                    width: ListView.view.width - 32
                    x: 16
                    Icon {
                        Layout.alignment: Qt.AlignVCenter
                        name: "record.circle.fill"
                        size: 12
                        color: DS.neonPurple
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        DsText {
                            Layout.fillWidth: true
                            text: flowRow.name
                            font: DS.font(DS.body, 12, Font.Medium)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        DsText {
                            Layout.fillWidth: true
                            visible: flowRow.flowDescription.length > 0
                            text: flowRow.flowDescription
                            font: DS.font(DS.body, 10, Font.Normal)
                            color: DS.textSecondary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    DsText {
                        text: flowRow.stepCount + " steps"
                        font: DS.font(DS.body, 10, Font.Normal)
                        color: DS.textTertiary
                    }
                    PlainIconButton {
                        objectName: "playButton"
                        iconName: "play.circle.fill"
                        iconSize: 16
                        iconColor: DS.neonPurple
                        enabled: view.library.canRun
                        onClicked: view.library.runFlow(flowRow.entryId)
                    }
                }
            }

            LibraryList {
                objectName: "savedList"
                anchors.fill: parent
                visible: view.library.selectedTab === 1
                spacing: 4
                model: visible ? view.library.savedCases : null
                entryCount: view.library.savedCount
                emptyIcon: "tray"
                emptyTitle: "No saved tests"
                emptySubtitle: "Run a test then tap Save"
                // "Run All" 4 points below the last row; absent with the empty state.
                footer: Item {
                    width: ListView.view ? ListView.view.width : 0
                    visible: view.library.savedCount > 0
                    height: visible ? runAllButton.implicitHeight + 4 : 0
                    GhostButton {
                        id: runAllButton
                        objectName: "runAllButton"
                        x: 16
                        y: 4
                        color: DS.neonGreen
                        enabled: view.library.canRun
                        text: "Run All"
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 4
                        bottomPadding: 4
                        contentItem: Row {
                            spacing: 4
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "play.fill"
                                size: 9
                                color: DS.neonGreen
                            }
                            DsText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Run All"
                                font: DS.font(DS.body, 11, Font.DemiBold)
                                color: DS.neonGreen
                            }
                        }
                        onClicked: view.library.runAll()
                    }
                }
                delegate: LibraryRow {
                    id: savedRow
                    required property string entryId
                    required property string name
                    required property int resultColor
                    required property string resultText
                    required property bool hasResult
                    required property bool hasFlow
                    objectName: "savedTestRow"
                    width: ListView.view.width - 32
                    x: 16
                    StatusOrb {
                        Layout.alignment: Qt.AlignVCenter
                        size: 7
                        color: DS.color(savedRow.resultColor)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        DsText {
                            Layout.fillWidth: true
                            text: savedRow.name
                            font: DS.font(DS.body, 12, Font.Medium)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        DsText {
                            visible: savedRow.hasResult
                            text: savedRow.resultText
                            font: DS.font(DS.body, 10, Font.Normal)
                            color: DS.color(savedRow.resultColor)
                        }
                    }
                    Icon {
                        objectName: "flowMark"
                        visible: savedRow.hasFlow
                        name: "record.circle"
                        size: 9
                        color: DS.neonAmber
                    }
                    PlainIconButton {
                        objectName: "playButton"
                        iconName: "play.circle.fill"
                        iconSize: 16
                        iconColor: DS.neonGreen
                        enabled: view.library.canRun
                        onClicked: view.library.runSavedCase(savedRow.entryId)
                    }
                    PlainIconButton {
                        id: menuButton
                        objectName: "rowMenuButton"
                        iconName: "ellipsis.circle"
                        iconSize: 13
                        iconColor: DS.textTertiary
                        onClicked: rowMenu.popup(menuButton, 0, menuButton.height)
                        Menu {
                            id: rowMenu
                            objectName: "rowMenu"
                            MenuItem {
                                objectName: "editItem"
                                text: "Edit"
                                onTriggered: view.library.openEdit(savedRow.entryId)
                            }
                            MenuItem {
                                objectName: "deleteItem"
                                text: "Delete"
                                destructive: true
                                onTriggered: view.library.remove(savedRow.entryId)
                            }
                        }
                    }
                }
            }

            LibraryList {
                objectName: "checklistList"
                anchors.fill: parent
                visible: view.library.selectedTab === 2
                model: visible ? view.library.checklist : null
                entryCount: view.library.checklistCount
                emptyIcon: "checklist"
                emptyTitle: "No checklist items"
                emptySubtitle: "Register via Tessik.shared.registerChecklist()"
                delegate: LibraryRow {
                    id: qaRow
                    required property string entryId
                    required property string title
                    required property int statusColor
                    required property bool isHigh
                    objectName: "qaRow"
                    width: ListView.view.width - 32
                    x: 16
                    StatusOrb {
                        Layout.alignment: Qt.AlignVCenter
                        size: 7
                        color: DS.color(qaRow.statusColor)
                    }
                    DsText {
                        Layout.fillWidth: true
                        text: qaRow.title
                        font: DS.font(DS.body, 12, Font.Normal)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Rectangle {
                        objectName: "highPill"
                        visible: qaRow.isHigh
                        implicitWidth: highText.implicitWidth + 10
                        implicitHeight: highText.implicitHeight + 4
                        radius: height / 2
                        color: DS.errorDim
                        DsText {
                            id: highText
                            anchors.centerIn: parent
                            text: "HIGH"
                            font: DS.font(DS.body, 8, Font.Bold)
                            color: DS.neonRed
                        }
                    }
                    PlainIconButton {
                        objectName: "playButton"
                        iconName: "play.circle.fill"
                        iconSize: 16
                        iconColor: DS.neonPurple
                        enabled: view.library.canRun
                        onClicked: view.library.runQAItem(qaRow.entryId)
                    }
                }
            }
        }
    }

    // The add and edit sheets.
    TestCaseEditor {
        objectName: "libraryEditor"
        editor: view.library.editor
        onDismissed: view.library.closeEditor()
    }
}
