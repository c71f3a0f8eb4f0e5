import QtQuick
import Varnel.Adapters
import Varnel.DS

// The canvas's install panel: opens when the strip asks for an iOS build (.app, .ipa) or an
// Android one (.apk), lowers the request again when it closes, and hands the picked build
// to the canvas. On this platform an .app bundle is a folder: a file picked inside one
// stands for the bundle.
FilePanel {
    id: panel

    required property CanvasController canvas
    property bool forAndroid: false

    mode: FilePanel.OpenFile
    title: forAndroid ? "Install .apk" : "Install .app / .ipa"
    // A bundle is a folder here: its files must show, so every file is listed first.
    nameFilters: forAndroid ? ["Android packages (*.apk)", "All files (*)"]
                            : ["All files (*)", "Apps and archives (*.app *.ipa *.zip)"]

    function lower() {
        canvas.showInstallApp = false
        canvas.showInstallAPK = false
    }
    function ask(android) {
        if (isOpen) return
        forAndroid = android
        open()
    }

    Connections {
        target: panel.canvas
        function onShowInstallAPKChanged() {
            if (panel.canvas.showInstallAPK) panel.ask(true)
        }
        function onShowInstallAppChanged() {
            if (panel.canvas.showInstallApp) panel.ask(false)
        }
    }

    onPicked: path => {
        lower()
        canvas.phone.installBuild(path)
    }
    onCancelled: lower()
}
