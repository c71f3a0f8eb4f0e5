import QtQuick
import QtQuick.Window
import Varnel.DS

// Every component of the design system in every state, one page per family.
Window {
    id: window

    width: 1200
    height: 800
    visible: true
    color: DS.bg950
    title: "Varnel design system"

    property string page: "buttons"
    property alias drawerOpen: drawer.isOpen
    readonly property var pages: ["tokens", "surfaces", "buttons", "status", "cards", "drawer", "controls", "icons"]
    // Each shot is a page in a state; ds-gallery --screenshots saves one PNG per shot.
    readonly property var shotNames: ["tokens", "surfaces", "buttons", "status", "cards", "drawer-closed", "drawer-open", "controls", "controls-open", "icons"]

    function showShot(name) {
        DS.animationScale = 0
        drawerOpen = name === "drawer-open"
        page = name.replace(/-.*/, "")
        menu.close()
        picker.popup.close()
        if (name === "controls-open") {
            menu.popup(menuButton, 0, menuButton.height + 4)
            picker.popup.open()
        }
        if (page === "buttons")
            focusedGlow.forceActiveFocus(Qt.TabFocusReason)
        else
            tabs.forceActiveFocus()
    }

    GridBackground {
        anchors.fill: parent
    }

    Row {
        id: tabs
        x: 24
        y: 16
        spacing: 6
        Repeater {
            model: window.pages
            GhostButton {
                required property string modelData
                text: modelData
                color: window.page === modelData ? DS.neonGreen : DS.textSecondary
                onClicked: window.page = modelData
            }
        }
    }

    Item {
        id: stage
        anchors.fill: parent
        anchors.topMargin: 64
        anchors.leftMargin: 24
        anchors.rightMargin: 24

        // Tokens: colours and fonts.
        Column {
            visible: window.page === "tokens"
            spacing: 18
            Flow {
                width: stage.width
                spacing: 10
                Repeater {
                    model: ["bg950", "bg900", "bg800", "bg700", "neonGreen", "neonBlue", "neonPurple", "neonPink",
                        "neonAmber", "neonRed", "error", "accentDim", "errorDim", "warningDim", "infoDim", "purpleDim",
                        "textPrimary", "textSecondary", "textTertiary", "textGhost", "borderSubtle", "borderHover"]
                    Column {
                        required property string modelData
                        spacing: 4
                        Rectangle {
                            width: 96
                            height: 44
                            radius: 6
                            color: DS[modelData]
                            border.color: DS.borderHover
                            border.width: 0.5
                        }
                        DsText { text: modelData; font: DS.caption; color: DS.textSecondary }
                    }
                }
            }
            Repeater {
                model: ["titleMedium", "body", "bodySmall", "caption", "captionSmall", "mono", "monoSmall"]
                DsText {
                    required property string modelData
                    text: modelData + ": The quick brown fox checks the login screen 0123456789"
                    font: DS[modelData]
                }
            }
            Row {
                spacing: 14
                Repeater {
                    model: [Font.ExtraLight, Font.Light, Font.Normal, Font.Medium, Font.DemiBold, Font.Bold]
                    DsText {
                        required property int modelData
                        text: "Weight " + modelData
                        font: DS.font(DS.body, 16, modelData)
                    }
                }
            }
        }

        // Surfaces: glass cards and glows.
        Row {
            visible: window.page === "surfaces"
            spacing: 40
            GlassCard {
                cornerRadius: 12
                padding: 16
                borderColor: DS.borderSubtle
                Column {
                    spacing: 6
                    DsText { text: "Glass card"; font: DS.titleMedium }
                    DsText { text: "Padding 16, corner radius 12, hairline border"; font: DS.bodySmall; color: DS.textSecondary }
                }
            }
            GlassCard {
                cornerRadius: 10
                padding: 0
                borderColor: DS.alpha(DS.neonGreen, 0.4)
                Rectangle { implicitWidth: 160; implicitHeight: 70; color: DS.alpha(DS.neonBlue, 0.5) }
            }
            Repeater {
                model: [0, 0.3, 1]
                Column {
                    required property real modelData
                    spacing: 30
                    NeonGlow {
                        color: DS.neonPurple
                        radius: 10
                        intensity: modelData
                        Rectangle { implicitWidth: 60; implicitHeight: 60; radius: 10; color: DS.neonPurple }
                    }
                    DsText { text: "intensity " + modelData; font: DS.caption; color: DS.textSecondary }
                }
            }
        }

        // Buttons: each style at rest, pressed, disabled and with keyboard focus.
        Grid {
            visible: window.page === "buttons"
            columns: 5
            columnSpacing: 40
            rowSpacing: 40
            GlowButton { text: "Run Test" }
            GlowButton { text: "Pressed"; down: true }
            GlowButton { text: "Disabled"; enabled: false }
            GlowButton { id: focusedGlow; text: "Focused" }
            GlowButton { text: "Start Testing"; isLarge: true }
            GlowButton { text: "Amber"; color: DS.neonAmber }
            GlowButton { text: "Pressed"; color: DS.neonAmber; down: true }
            GlowButton { text: "Blue"; color: DS.neonBlue }
            GlowButton { text: "Red"; color: DS.neonRed }
            GlowButton { text: "Large disabled"; isLarge: true; enabled: false }
            GhostButton { text: "Cancel" }
            GhostButton { text: "Pressed"; down: true }
            GhostButton { text: "Disabled"; enabled: false }
            GhostButton { text: "Amber"; color: DS.neonAmber }
            IconButton { iconName: "gearshape"; borderColor: DS.borderSubtle }
        }

        // Status components.
        Column {
            visible: window.page === "status"
            spacing: 28
            Row {
                spacing: 28
                StatusOrb { color: DS.neonGreen; size: 8; pulse: false }
                StatusOrb { color: DS.neonBlue; size: 8; pulse: true }
                StatusOrb { color: DS.neonRed; size: 12; pulse: false }
                StatusOrb { color: DS.neonAmber; size: 6; pulse: true }
                StatusOrb { color: DS.textGhost; size: 8; pulse: false }
            }
            Row {
                spacing: 16
                CountBadge { count: 0; color: DS.neonRed }
                CountBadge { count: -3; color: DS.neonRed }
                CountBadge { count: 1; color: DS.neonRed }
                CountBadge { count: 12; color: DS.neonAmber }
                CountBadge { count: 128; color: DS.neonGreen }
            }
            Row {
                spacing: 28
                SectionHeader { icon: "puzzle"; title: "Integrations"; color: DS.neonPurple }
                SectionHeader { icon: "exclamationmark.triangle"; title: "Issues Found"; color: DS.neonAmber }
                SectionHeader { icon: "checklist"; title: "Checklist"; color: DS.neonGreen }
            }
            ProgressRail { testCases: [] }
            ProgressRail { testCases: [{ id: "TC1", name: "Sign in", status: "pass" }] }
            ProgressRail {
                testCases: [
                    { id: "TC1", name: "a", status: "pass" }, { id: "TC2", name: "b", status: "fail" },
                    { id: "TC3", name: "c", status: "warn" }, { id: "TC4", name: "d", status: "skip" },
                    { id: "TC5", name: "e", status: "running" }, { id: "TC6", name: "f", status: "pending" }
                ]
            }
            EmptyStateView {
                width: 420
                height: 220
                icon: "ladybug"
                title: "No bugs found"
                subtitle: "All test cases passed without issues"
            }
        }

        // Debrief cards in each status, unselected and selected.
        Grid {
            visible: window.page === "cards"
            columns: 6
            spacing: 16
            Repeater {
                model: ["pending", "running", "pass", "fail", "warn", "skip"]
                TestCaseCard {
                    required property string modelData
                    required property int index
                    caseId: "TC" + (index + 1)
                    name: "Sign in with a valid account"
                    status: modelData
                    stepCount: 3 + index
                }
            }
            Repeater {
                model: ["pending", "running", "pass", "fail", "warn", "skip"]
                TestCaseCard {
                    required property string modelData
                    required property int index
                    caseId: "TC" + (index + 7)
                    name: index === 0 ? "<b>x</b>" : "Add two items to the basket, check the total and pay with a saved card"
                    status: modelData
                    stepCount: index
                    isSelected: true
                }
            }
        }

        // The standard controls.
        Row {
            visible: window.page === "controls"
            spacing: 48
            Column {
                spacing: 22
                Row {
                    spacing: 16
                    Toggle { text: "Dev mode"; checked: true }
                    Toggle { text: "Sound" }
                    Toggle { text: "Disabled"; enabled: false }
                }
                SegmentedPicker { model: ["Testing", "Dev", "Figma"]; currentIndex: 1 }
                Row {
                    spacing: 16
                    Picker { id: picker; model: ["Sonnet 4.6 (fast)", "Opus 4.6 (most capable)"]; implicitWidth: 200 }
                    GhostButton { id: menuButton; text: "Menu"; onClicked: menu.popup(menuButton, 0, menuButton.height + 4) }
                }
                TextField { width: 320; placeholderText: "Bundle identifier" }
                TextField { width: 320; text: "com.example.app" }
                Row {
                    spacing: 12
                    TextEditor { width: 220; height: 80; placeholderText: "Describe what to test, in plain words" }
                    TextEditor { width: 220; height: 80; text: "Sign in with the test account.\nAdd two items to the basket and check the total." }
                }
            }
            Column {
                spacing: 14
                width: 360
                Disclosure {
                    width: parent.width
                    title: "Folded section"
                    icon: "info.circle"
                    DsText { text: "Hidden"; font: DS.bodySmall }
                }
                Disclosure {
                    width: parent.width
                    title: "Unfolded section"
                    icon: "gearshape"
                    expanded: true
                    DsText { width: parent.width; text: "Content shows under the header while unfolded."; font: DS.bodySmall; color: DS.textSecondary; wrapMode: Text.Wrap }
                    GhostButton { text: "Action" }
                }
                Item {
                    width: parent.width
                    height: 140
                    Toast { id: toast; timeout: 0; shown: true; text: "Test saved to the library" }
                }
            }
            Menu {
                id: menu
                MenuItem { text: "Claude Code"; iconName: "terminal"; checkable: true; checked: true }
                MenuItem { text: "Cursor"; iconName: "cursorarrow.rays" }
                MenuItem { text: "Disabled entry"; iconName: "wind"; enabled: false }
                MenuSeparator {}
                MenuItem { text: "Settings..."; iconName: "gearshape" }
            }
        }

        // Icons: the whole set.
        Flow {
            visible: window.page === "icons"
            width: stage.width
            spacing: 6
            Repeater {
                model: IconSet.names()
                Column {
                    required property string modelData
                    width: 108
                    spacing: 3
                    Icon { anchors.horizontalCenter: parent.horizontalCenter; name: modelData; size: 18; color: DS.neonGreen }
                    DsText {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        font: DS.font(DS.body, 8, Font.Normal)
                        color: DS.textSecondary
                        elide: Text.ElideMiddle
                    }
                }
            }
        }
    }

    // The drawer page: a host screen with the drawer over it.
    Item {
        anchors.fill: stage
        visible: window.page === "drawer"
        Column {
            spacing: 12
            DsText { text: "Host content under the drawer"; font: DS.titleMedium }
            GlowButton { text: "Open drawer"; onClicked: window.drawerOpen = true }
        }
    }

    SlideOverDrawer {
        anchors.fill: parent
        id: drawer
        visible: window.page === "drawer" && shown
        title: "Learned Lessons"
        icon: "lightbulb"
        content: Component {
            Column {
                padding: 16
                spacing: 12
                SectionHeader { icon: "lightbulb"; title: "Lessons"; color: DS.neonAmber }
                DsText { width: 340; text: "Lessons the agent learned on earlier runs show here."; wrapMode: Text.Wrap; color: DS.textSecondary; font: DS.bodySmall }
                GhostButton { text: "Clear lessons"; color: DS.neonRed }
            }
        }
    }
}
