import QtQuick
import Varnel.Adapters
import Varnel.DS

// The save panel of the report export: opened by the canvas with the suggested name, it
// hands the chosen path back (or tells the canvas it was cancelled); before it replaces a
// file the canvas asks the user.
FilePanel {
    id: panel
    objectName: "reportSavePanel"

    required property CanvasController canvas

    mode: FilePanel.SaveFile
    title: "Export Report"
    nameFilters: ["Markdown (*.md)"]
    defaultSuffix: "md"

    onPicked: path => panel.canvas.saveExportedReport(path)
    onCancelled: panel.canvas.cancelReportExport()
    onReplaceAsked: path => panel.canvas.askToReplaceReport(path)

    Connections {
        target: panel.canvas
        function onReportExportRequested(suggestedName) {
            panel.suggestedName = suggestedName
            panel.open()
        }
        function onReportReplaceAnswered(path, replace) {
            if (replace) panel.replace(path)
            else panel.keepName()
        }
    }
}
