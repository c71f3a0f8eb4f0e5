import QtQuick
import Varnel.Adapters
import Varnel.DS

// The System Status drawer: the setup rows with their actions, the integrations, the fix
// flow's approval panel and console, the hint and the two buttons. Every rule is the
// setup controller's; this view only draws it.
Flickable {
    id: view

    required property SetupController setup

    contentWidth: width
    contentHeight: Math.max(height, (setup.hasStatus ? checklist.implicitHeight : checking.implicitHeight) + 32)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    // Before the first check: only this.
    Row {
        id: checking
        objectName: "setupChecking"
        visible: !view.setup.hasStatus
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        spacing: 6
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 12
        }
        DsText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Checking..."
            font: DS.caption
            color: DS.textSecondary
        }
    }

    Column {
        id: checklist
        objectName: "setupChecklist"
        visible: view.setup.hasStatus
        x: 16
        y: 16
        width: view.width - 32
        spacing: 12

        GlassCard {
            width: parent.width
            cornerRadius: 10
            padding: 12
            borderColor: DS.borderSubtle
            Column {
                width: checklist.width - 24
                spacing: 2
                Repeater {
                    model: view.setup.setupRows
                    delegate: SetupRow { setup: view.setup }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 4
            SectionHeader {
                icon: "puzzle"
                title: "Integrations"
                color: DS.textTertiary
            }
            GlassCard {
                width: parent.width
                cornerRadius: 10
                padding: 12
                borderColor: DS.borderSubtle
                Column {
                    width: checklist.width - 24
                    spacing: 2
                    Repeater {
                        model: view.setup.integrationRows
                        delegate: IntegrationRow {}
                    }
                }
            }
        }

        Loader {
            width: parent.width
            active: view.setup.showsApprovalPanel
            visible: active
            sourceComponent: ApprovalPanel { setup: view.setup }
        }

        Loader {
            width: parent.width
            active: view.setup.showsConsole
            visible: active
            sourceComponent: FixConsole { setup: view.setup }
        }

        DsText {
            width: parent.width
            text: "MCPs load fresh each test \u2014 no restart needed."
            font: DS.caption
            color: DS.textTertiary
            wrapMode: Text.Wrap
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            GlowButton {
                id: fixButton
                objectName: "fixWithClaude"
                visible: view.setup.showsFixButton
                enabled: !view.setup.isFixing
                color: DS.neonAmber
                text: "Fix with Claude"
                contentItem: Row {
                    spacing: 4
                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: view.setup.isFixing
                        size: 10
                        color: DS.bg950
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "wand.and.stars"
                        size: 12
                        color: DS.bg950
                    }
                    DsText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: fixButton.text
                        font: fixButton.font
                        color: DS.bg950
                    }
                }
                onClicked: view.setup.fixAll()
            }
            GhostButton {
                id: refreshButton
                objectName: "refreshSetup"
                enabled: view.setup.canRefresh
                color: DS.textSecondary
                text: "Refresh"
                // As high as "Fix with Claude" beside it.
                implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding,
                                         fixButton.visible ? fixButton.implicitHeight : 0)
                contentItem: Row {
                    spacing: 4
                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: view.setup.isRefreshing
                        size: 10
                        color: DS.textSecondary
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.clockwise"
                        size: 11
                        color: refreshButton.color
                    }
                    DsText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: refreshButton.text
                        font: refreshButton.font
                        color: refreshButton.color
                    }
                }
                onClicked: view.setup.refresh()
            }
        }
    }
}
