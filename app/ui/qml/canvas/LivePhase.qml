import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS
import Varnel.Feed
import Varnel.Phone

// What the canvas shows while a run goes: the device column, the divider, and on the right
// what the agent does now (the tool family, the activity, the counters and, while it
// thinks, three dots) above the activity log. It only reads; the bars run and stop.
Item {
    id: live
    objectName: "livePhase"

    required property CanvasController canvas
    required property FeedRowModel feedRows
    readonly property DebriefAdapter debrief: canvas.debrief

    RowLayout {
        anchors.fill: parent
        spacing: 0

        DeviceColumn {
            objectName: "liveDeviceColumn"
            Layout.preferredWidth: live.canvas.phonePanelWidth
            Layout.fillHeight: true
            canvas: live.canvas
            heightFactor: 0.38
            showsDots: true
            isRunning: true
            // The installed apps again each time the run's phase appears.
            Component.onCompleted: live.canvas.refreshInstalledApps()
        }

        ResizableDivider {
            Layout.fillHeight: true
            canvas: live.canvas
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ColumnLayout {
                id: hero
                objectName: "liveHeroAction"
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 10

                RowLayout {
                    id: providerLine
                    spacing: 6
                    readonly property color providerColor: DS.color(live.canvas.cachedProviderColor)
                    NeonGlow {
                        implicitWidth: 8
                        implicitHeight: 8
                        color: providerLine.providerColor
                        radius: 4
                        intensity: 0.5
                        Rectangle { width: 8; height: 8; radius: 4; color: providerLine.providerColor }
                    }
                    DsText {
                        objectName: "liveProvider"
                        text: live.canvas.cachedCurrentProvider.toUpperCase()
                        font: DS.font(DS.body, 10, Font.Bold, { letterSpacing: 0.8 })
                        color: providerLine.providerColor
                    }
                }

                DsText {
                    objectName: "liveActivity"
                    Layout.fillWidth: true
                    text: live.canvas.cachedCurrentActivity
                    font: DS.font(DS.body, 18, Font.DemiBold)
                    color: DS.textPrimary
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }

                Row {
                    spacing: 16
                    CounterChip {
                        objectName: "stepsChip"
                        icon: "gearshape.2"
                        text: live.canvas.cachedCompletedSteps + " steps"
                    }
                    CounterChip {
                        objectName: "passedChip"
                        visible: live.debrief.passedCount > 0
                        icon: "checkmark.circle"
                        iconColor: DS.neonGreen
                        text: live.debrief.passedCount + " passed"
                    }
                    CounterChip {
                        objectName: "failedChip"
                        visible: live.debrief.failedCount > 0
                        icon: "xmark.circle"
                        iconColor: DS.neonRed
                        textColor: DS.neonRed
                        text: live.debrief.failedCount + " failed"
                    }
                }

                Row {
                    id: thinkingDots
                    objectName: "thinkingDots"
                    visible: live.debrief.isThinking
                    spacing: 6
                    Repeater {
                        model: 3
                        Rectangle {
                            required property int index
                            // One dot lit per feed count, moving along as items arrive.
                            readonly property bool lit: live.debrief.feedCount % 3 === index
                            objectName: "thinkingDot" + index
                            width: 6
                            height: 6
                            radius: 3
                            color: DS.neonPurple
                            opacity: lit ? 1 : 0.2
                            // Hidden, the dots follow the count without fading: a burst
                            // of items would otherwise keep frames coming for nothing.
                            Behavior on opacity {
                                enabled: thinkingDots.visible
                                SequentialAnimation {
                                    PauseAnimation { duration: index * 150 * DS.animationScale }
                                    NumberAnimation { duration: 400 * DS.animationScale; easing.type: Easing.InOutQuad }
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 0.5
                color: DS.borderSubtle
            }

            LiveActivityLog {
                Layout.fillWidth: true
                Layout.fillHeight: true
                rows: live.feedRows
                showFullLog: live.canvas.showFullLog
                onShowFullLogChanged: live.canvas.showFullLog = showFullLog
            }
        }
    }

    component CounterChip: Row {
        property string icon
        property alias text: label.text
        property color iconColor: DS.textTertiary
        property color textColor: DS.textTertiary
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: parent.icon
            size: 10
            color: parent.iconColor
        }
        DsText {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            font: DS.font(DS.mono, 11, Font.Medium)
            color: parent.textColor
        }
    }
}
