import QtQuick
import QtTest
import Varnel.DS

Item {
    id: root
    width: 800
    height: 600

    property int hostClicks: 0
    property int contentTimers: 0

    // The host's content under the drawer.
    MouseArea {
        anchors.fill: parent
        onClicked: root.hostClicks++
    }

    GhostButton {
        id: opener
        text: "Open"
    }

    SlideOverDrawer {
        id: drawer
        anchors.fill: parent
        title: "Settings"
        icon: "gearshape"
        content: Component {
            Item {
                property alias ticking: ticker.running
                Timer {
                    id: ticker
                    interval: 10
                    repeat: true
                    running: true
                    Component.onCompleted: root.contentTimers++
                    Component.onDestruction: root.contentTimers--
                }
            }
        }
    }

    // A drawer of its own, for what happens before its first opening.
    Component {
        id: unopenedDrawer
        SlideOverDrawer {
            anchors.fill: parent
            title: "Lessons"
            icon: "lightbulb"
            content: Component { Item {} }
        }
    }

    TestCase {
        name: "SlideOverDrawer"
        when: windowShown

        function init() {
            DS.animationScale = 0
            drawer.isOpen = false
            root.hostClicks = 0
            tryCompare(drawer, "visible", false)
        }

        function test_closed_drawer_takes_no_click() {
            mouseClick(root, 100, 300)
            compare(root.hostClicks, 1)
            compare(drawer.isOpen, false)
        }

        function test_backdrop_click_closes() {
            drawer.isOpen = true
            tryCompare(drawer.panel, "x", 800 - 380)
            mouseClick(root, 100, 300)
            compare(drawer.isOpen, false)
            compare(root.hostClicks, 0)
        }

        function test_panel_click_keeps_it_open() {
            drawer.isOpen = true
            tryCompare(drawer.panel, "x", 800 - 380)
            mouseClick(root, 600, 400)
            compare(drawer.isOpen, true)
            compare(root.hostClicks, 0)
        }

        function test_close_button_closes() {
            drawer.isOpen = true
            tryCompare(drawer.panel, "x", 800 - 380)
            var button = findChild(drawer, "closeButton")
            verify(button !== null)
            mouseClick(button)
            compare(drawer.isOpen, false)
        }

        function test_escape_closes_and_focus_returns() {
            opener.forceActiveFocus()
            drawer.isOpen = true
            verify(drawer.panel.activeFocus)
            keyClick(Qt.Key_Escape)
            compare(drawer.isOpen, false)
            verify(opener.activeFocus)
        }

        function test_content_lives_only_while_open() {
            compare(drawer.contentItem, null)
            compare(root.contentTimers, 0)
            drawer.isOpen = true
            tryVerify(function() { return drawer.contentItem !== null })
            verify(drawer.contentItem.ticking)
            compare(root.contentTimers, 1)
            drawer.isOpen = false
            tryCompare(drawer, "contentItem", null)
            compare(root.contentTimers, 0)
        }

        function descendants(item) {
            let count = 0
            for (let i = 0; i < item.children.length; ++i) count += 1 + descendants(item.children[i])
            return count
        }

        // The window's start builds no panel (its layers, mask and shadow) for a drawer it
        // has not opened; once opened, the panel stays built and only the content goes.
        function test_panel_is_built_on_first_opening_and_kept() {
            const fresh = createTemporaryObject(unopenedDrawer, root)
            const unopened = descendants(fresh)
            compare(fresh.contentItem, null)
            fresh.isOpen = true
            tryVerify(function() { return fresh.contentItem !== null })
            verify(findChild(fresh, "closeButton") !== null)
            const opened = descendants(fresh)
            verify(opened > unopened + 10, unopened + " items closed, " + opened + " open")
            fresh.isOpen = false
            tryCompare(fresh, "visible", false)
            compare(fresh.contentItem, null)
            compare(descendants(fresh), opened - 1)
            verify(findChild(fresh, "closeButton") !== null)
        }

        function test_opening_without_animation_still_slides() {
            DS.animationScale = 1
            drawer.isOpen = true
            // The panel starts off screen and slides in with the drawer spring.
            verify(drawer.panel.x > 800 - 380)
            tryCompare(drawer.panel, "x", 800 - 380, 2000)
            drawer.isOpen = false
            tryCompare(drawer, "visible", false, 2000)
        }
    }
}
