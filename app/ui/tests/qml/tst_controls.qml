import QtQuick
import QtTest
import Varnel.DS

Item {
    id: root
    width: 600
    height: 400

    Component { id: toggleComponent; Toggle { text: "Sound" } }
    Component { id: segmentsComponent; SegmentedPicker { model: ["Testing", "Dev", "Figma"] } }
    Component { id: disclosureComponent; Disclosure { width: 300; title: "More"; DsText { text: "Inside" } } }
    Component { id: pickerComponent; Picker { model: ["Sonnet", "Opus"] } }
    Component { id: toastComponent; Item { anchors.fill: parent; property alias toast: toast; Toast { id: toast; timeout: 50 } } }
    Component { id: editorComponent; TextEditor { width: 300; height: 100 } }

    SignalSpy { id: spy }

    TestCase {
        name: "Controls"
        when: windowShown

        function init() {
            DS.animationScale = 0
            spy.clear()
        }

        function test_toggle() {
            var toggle = createTemporaryObject(toggleComponent, root)
            mouseClick(toggle)
            verify(toggle.checked)
            toggle.enabled = false
            mouseClick(toggle)
            verify(toggle.checked)
            compare(toggle.opacity, 0.4)
        }

        function test_segments_by_click_and_keys() {
            var picker = createTemporaryObject(segmentsComponent, root)
            spy.target = picker
            spy.signalName = "activated"
            mouseClick(picker, picker.width - 10, picker.height / 2)
            compare(picker.currentIndex, 2)
            verify(picker.activeFocus)
            keyClick(Qt.Key_Left)
            compare(picker.currentIndex, 1)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(picker.currentIndex, 2, "stays on the last segment")
            compare(spy.count, 3)
        }

        function test_disclosure_folds() {
            var disclosure = createTemporaryObject(disclosureComponent, root)
            var inside = disclosure.content[0]
            verify(!inside.visible)
            mouseClick(disclosure, 20, 10)
            verify(disclosure.expanded)
            verify(inside.visible)
        }

        function test_picker_chooses() {
            var picker = createTemporaryObject(pickerComponent, root)
            compare(picker.displayText, "Sonnet")
            picker.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(picker.displayText, "Opus")
        }

        function test_toast_goes_away_by_itself() {
            var host = createTemporaryObject(toastComponent, root)
            host.toast.show("Saved", DS.neonBlue)
            verify(host.toast.shown)
            verify(Qt.colorEqual(host.toast.color, DS.neonBlue))
            tryCompare(host.toast, "visible", false, 2000)
        }

        function test_editor_keeps_markup_as_text() {
            var editor = createTemporaryObject(editorComponent, root)
            editor.text = "<b>x</b>"
            compare(editor.textArea.textFormat, TextEdit.PlainText)
            compare(editor.textArea.length, 8)
        }
    }
}
