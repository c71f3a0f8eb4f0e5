import QtQuick
import Varnel.DS

// Stands in for the main canvas until it is built: the grid, the plan the next run takes
// and whether a test runs.
GridBackground {
    id: canvas

    required property var appState

    GlassCard {
        anchors.centerIn: parent
        width: Math.min(parent.width - 96, 640)

        Column {
            width: parent.width
            spacing: 12

            DsText {
                text: canvas.appState.isRunning ? "Test running" : "Ready"
                font: DS.titleMedium
                color: canvas.appState.isRunning ? DS.neonGreen : DS.textPrimary
            }
            DsText {
                width: parent.width
                text: canvas.appState.testPlan.length > 0 ? canvas.appState.testPlan : "No test plan yet."
                font: DS.body
                color: canvas.appState.testPlan.length > 0 ? DS.textPrimary : DS.textTertiary
                wrapMode: Text.Wrap
                maximumLineCount: 12
                elide: Text.ElideRight
            }
        }
    }
}
