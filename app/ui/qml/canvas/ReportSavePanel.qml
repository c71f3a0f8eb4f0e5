import QtQuick
import Varnel.Adapters
import Varnel.DS

// The save panel of the report export: opened by the canvas with the suggested name, it
// hands the chosen path back (or tells the canvas it was cancelled).
FilePanel {
    id: panel
    objectName: "reportSavePanel"

    required property CanvasController canvas

    mode: FilePanel.SaveFile
    title: "Export Report"
    nameFilters: ["Markdown (*.md)"]

    onPicked: path => panel.canvas.saveExportedReport(path)
    onCancelled: panel.canvas.cancelReportExport()

    Connections {
        target: panel.canvas
        function onReportExportRequested(suggestedName) {
            panel.suggestedName = suggestedName
            panel.open()
        }
    }
}
