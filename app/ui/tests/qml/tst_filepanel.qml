import QtQuick
import QtTest
import Varnel.DS

Item {
    id: root
    width: 900
    height: 700

    property var picks: []
    property int cancels: 0

    FilePanel {
        id: openPanel
        title: "Install"
        nameFilters: ["Builds (*.ipa *.apk)", "All files (*)"]
        onPicked: path => root.picks.push(path)
        onCancelled: root.cancels++
    }
    FilePanel {
        id: folderPanel
        mode: FilePanel.OpenFolder
        title: "Project Folder"
        onPicked: path => root.picks.push(path)
        onCancelled: root.cancels++
    }
    FilePanel {
        id: savePanel
        mode: FilePanel.SaveFile
        title: "Export"
        suggestedName: "varnel report.md"
        folder: FileUrls.fromLocalPath("/tmp")
        onPicked: path => root.picks.push(path)
        onCancelled: root.cancels++
    }

    TestCase {
        name: "FilePanel"
        when: windowShown

        function init() {
            root.picks = []
            root.cancels = 0
        }

        function test_accept_gives_the_local_path_data() {
            return [
                { tag: "file", panel: openPanel, path: "/tmp/builds/My App #2.ipa" },
                { tag: "folder", panel: folderPanel, path: "/home/user/Projects/shop app" },
                { tag: "save", panel: savePanel, path: "/tmp/out/varnel-report.md" },
            ]
        }
        function test_accept_gives_the_local_path(data) {
            data.panel.open()
            tryCompare(data.panel, "isOpen", true)
            data.panel.accept(data.path)
            tryCompare(data.panel, "isOpen", false)
            compare(root.picks, [data.path])
            compare(root.cancels, 0)
        }

        function test_cancel_picks_nothing_data() {
            return [ { tag: "file", panel: openPanel }, { tag: "folder", panel: folderPanel },
                     { tag: "save", panel: savePanel } ]
        }
        function test_cancel_picks_nothing(data) {
            data.panel.open()
            tryCompare(data.panel, "isOpen", true)
            data.panel.cancel()
            tryCompare(data.panel, "isOpen", false)
            compare(root.picks, [])
            compare(root.cancels, 1)
        }

        function test_escape_cancels() {
            openPanel.open()
            tryCompare(openPanel, "isOpen", true)
            wait(50)
            keyClick(Qt.Key_Escape)
            tryCompare(openPanel, "isOpen", false)
            compare(root.cancels, 1)
            compare(root.picks, [])
        }

        // What a user types over the proposed name is saved in the panel's folder.
        function test_save_panel_takes_a_typed_name() {
            savePanel.open()
            tryCompare(savePanel, "isOpen", true)
            const field = namedItem(root.Window.window.contentItem, "fileNameTextField")
            verify(field !== null)
            mouseClick(field)
            keySequence(StandardKey.SelectAll)
            for (const key of [Qt.Key_M, Qt.Key_I, Qt.Key_N, Qt.Key_E])
                keyClick(key)
            keyClick(Qt.Key_Return)
            savePanel.dialog.accept()
            tryCompare(savePanel, "isOpen", false)
            compare(root.picks, ["/tmp/mine"])
            compare(root.cancels, 0)
        }
        function namedItem(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = namedItem(item.children[i], name)
                if (found) return found
            }
            return null
        }

        function test_save_panel_proposes_its_name_in_its_folder() {
            savePanel.open()
            tryCompare(savePanel, "isOpen", true)
            // Save as proposed.
            const dialog = savePanel.dialog
            compare(FileUrls.localPath(dialog.selectedFile), "/tmp/varnel report.md")
            dialog.accept()
            tryCompare(savePanel, "isOpen", false)
            compare(root.picks, ["/tmp/varnel report.md"])
        }
    }
}
