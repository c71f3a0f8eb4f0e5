import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The debrief's result card: the verdict's symbol and title (with the reason of an
// incomplete run), the run's metrics and the report's summary, tinted in the verdict's colour.
Item {
    id: card
    objectName: "debriefHeroResult"

    required property CanvasController canvas
    readonly property DebriefAdapter debrief: canvas.debrief
    readonly property color resultColor: DS.color(debrief.color)
    readonly property string symbol: debrief.verdict === 0 ? "checkmark.circle.fill"
                                   : debrief.verdict === 1 ? "xmark.circle.fill" : "exclamationmark.circle.fill"

    implicitHeight: body.implicitHeight + 48

    NeonGlow {
        anchors.fill: parent
        color: card.resultColor
        radius: 20
        intensity: 0.06
        Rectangle {
            objectName: "resultTint"
            width: card.width
            height: card.height
            radius: 14
            color: DS.alpha(card.resultColor, 0.02)
            border.color: DS.alpha(card.resultColor, 0.1)
            border.width: 0.5
        }
    }

    ColumnLayout {
        id: body
        y: 24
        width: parent.width
        spacing: 16

        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 110
            implicitHeight: 110
            Rectangle {
                anchors.centerIn: parent
                width: 110
                height: 110
                radius: 55
                color: DS.alpha(card.resultColor, 0.04)
            }
            Rectangle {
                anchors.centerIn: parent
                width: 80
                height: 80
                radius: 40
                color: DS.alpha(card.resultColor, 0.08)
            }
            NeonGlow {
                anchors.centerIn: parent
                color: card.resultColor
                radius: 16
                intensity: 0.4
                Icon {
                    objectName: "resultSymbol"
                    name: card.symbol
                    size: 36
                    color: card.resultColor
                }
            }
        }

        Column {
            Layout.fillWidth: true
            spacing: 6
            DsText {
                objectName: "resultTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: card.debrief.title
                font: DS.font(DS.body, 22, Font.Bold)
                color: DS.textPrimary
            }
            DsText {
                objectName: "resultReason"
                width: parent.width
                visible: text.length > 0
                horizontalAlignment: Text.AlignHCenter
                text: card.debrief.reason
                font: DS.font(DS.body, 12, Font.Normal)
                color: card.resultColor
                wrapMode: Text.Wrap
            }
        }

        Row {
            objectName: "metricPills"
            Layout.alignment: Qt.AlignHCenter
            spacing: 24
            MetricPill { value: card.debrief.passedCount; label: "Passed"; pillColor: DS.neonGreen; icon: "checkmark.circle.fill" }
            MetricPill {
                visible: card.debrief.failedCount > 0
                value: card.debrief.failedCount; label: "Failed"; pillColor: DS.neonRed; icon: "xmark.circle.fill"
            }
            MetricPill {
                visible: card.debrief.skippedCount > 0
                value: card.debrief.skippedCount; label: "Skipped"; pillColor: DS.neonAmber; icon: "minus.circle.fill"
            }
            MetricPill {
                visible: card.debrief.bugCount > 0
                value: card.debrief.bugCount; label: "Bugs"; pillColor: DS.neonPink; icon: "ladybug.fill"
            }
            MetricPill { value: card.canvas.timerString; label: "Duration"; pillColor: DS.textTertiary; icon: "timer" }
        }

        DsText {
            objectName: "resultSummary"
            Layout.fillWidth: true
            Layout.leftMargin: 40
            Layout.rightMargin: 40
            visible: text.length > 0
            horizontalAlignment: Text.AlignHCenter
            text: card.debrief.summary
            font: DS.font(DS.body, 12, Font.Normal)
            color: DS.textSecondary
            wrapMode: Text.Wrap
        }
    }

    component MetricPill: Column {
        property string value
        property string label
        property color pillColor
        property string icon
        objectName: "metric" + label
        spacing: 4
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: parent.icon
            size: 14
            color: parent.pillColor
        }
        DsText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.value
            font: DS.font(DS.mono, 16, Font.Bold)
            color: DS.textPrimary
        }
        DsText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.label.toUpperCase()
            font: DS.font(DS.body, 9, Font.Medium, { letterSpacing: 0.5 })
            color: DS.textTertiary
        }
    }
}
