import QtQuick
import QtTest
import Varnel.DS

Item {
    id: root
    width: 400
    height: 200

    Component { id: ghostComponent; GhostButton { x: 20; y: 20; text: "Cancel"; color: DS.neonAmber } }
    Component { id: glowComponent; GlowButton { x: 20; y: 20; text: "Run" } }

    SignalSpy { id: clicks; signalName: "clicked" }

    // Colours that went through an animation keep a little float noise: compare 8-bit values.
    function sameColor(a, b) {
        return a.toString() === b.toString()
    }

    function findRing(item) {
        if (item.toString().indexOf("FocusRing") === 0)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findRing(item.children[i])
            if (found)
                return found
        }
        return null
    }

    TestCase {
        name: "Buttons"
        when: windowShown

        function init() {
            DS.animationScale = 0
            clicks.clear()
        }

        function test_ghost_pressed_changes_fill_and_label() {
            var button = createTemporaryObject(ghostComponent, root)
            tryVerify(function() { return sameColor(button.background.color, DS.bg800) })
            tryVerify(function() { return sameColor(button.contentItem.color, DS.neonAmber) })
            mousePress(button)
            tryVerify(function() { return sameColor(button.background.color, DS.bg700) })
            tryVerify(function() { return sameColor(button.contentItem.color, DS.textPrimary) })
            mouseRelease(button)
            tryVerify(function() { return sameColor(button.background.color, DS.bg800) })
            tryVerify(function() { return sameColor(button.contentItem.color, DS.neonAmber) })
        }

        function test_glow_pressed_scales_down() {
            var button = createTemporaryObject(glowComponent, root)
            compare(button.scale, 1)
            mousePress(button)
            tryCompare(button, "scale", 0.97)
            mouseRelease(button)
            tryCompare(button, "scale", 1)
        }

        function test_disabled_is_dimmed_and_ignores_clicks_data() {
            return [{ tag: "glow", component: glowComponent }, { tag: "ghost", component: ghostComponent }]
        }

        function test_disabled_is_dimmed_and_ignores_clicks(data) {
            var button = createTemporaryObject(data.component, root, { enabled: false })
            clicks.target = button
            compare(button.opacity, 0.4)
            mouseClick(button)
            compare(clicks.count, 0)
            button.enabled = true
            compare(button.opacity, 1)
            mouseClick(button)
            compare(clicks.count, 1)
        }

        function test_keyboard_focus_shows_data() {
            return [{ tag: "glow", component: glowComponent }, { tag: "ghost", component: ghostComponent }]
        }

        function test_keyboard_focus_shows(data) {
            var button = createTemporaryObject(data.component, root)
            var ring = findRing(button)
            verify(ring !== null)
            verify(!ring.visible)
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(ring.visible)
            clicks.target = button
            keyClick(Qt.Key_Space)
            compare(clicks.count, 1)
            // Return is the default button's, wherever the focus is.
            keyClick(Qt.Key_Return)
            compare(clicks.count, 1)
        }
    }
}
