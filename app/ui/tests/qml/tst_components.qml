import QtQuick
import QtTest
import Varnel.DS

Item {
    id: root
    width: 600
    height: 400

    Component { id: gridComponent; GridBackground {} }
    Component { id: badgeComponent; Row { property alias badge: badge; CountBadge { id: badge; color: DS.neonRed } } }
    Component { id: railComponent; ProgressRail {} }
    Component { id: headerComponent; SectionHeader { icon: "exclamationmark.triangle"; color: DS.neonAmber } }
    Component { id: textComponent; DsText {} }
    Component { id: orbComponent; StatusOrb { color: DS.neonBlue; size: 8 } }
    Component {
        id: cardComponent
        Rectangle {
            property alias card: card
            width: 160
            height: 160
            color: "black"
            TestCaseCard { id: card; x: 8; y: 8; caseId: "TC1"; name: "Sign in"; stepCount: 3 }
        }
    }

    Component {
        id: emojiComponent
        Rectangle {
            property alias label: label
            width: 120
            height: 30
            color: "black"
            DsText { id: label; x: 4; y: 4; color: "white" }
        }
    }

    function findAll(item, objectName, found) {
        if (item.objectName === objectName && item.visible)
            found.push(item)
        for (var i = 0; i < item.children.length; ++i)
            findAll(item.children[i], objectName, found)
        return found
    }

    function findText(item, text) {
        if (item.text === text)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findText(item.children[i], text)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        name: "Components"
        when: windowShown

        function init() {
            DS.animationScale = 0
        }

        function test_grid_lines_data() {
            return [
                { tag: "width 0", width: 0, height: 45, vertical: 0, horizontal: 2 },
                { tag: "width 59", width: 59, height: 0, vertical: 2, horizontal: 0 },
                { tag: "width 60 stops below 60", width: 60, height: 60, vertical: 2, horizontal: 2 },
                { tag: "width 61", width: 61, height: 30, vertical: 3, horizontal: 1 },
            ]
        }

        function test_grid_lines(data) {
            var grid = createTemporaryObject(gridComponent, root, { width: data.width, height: data.height })
            compare(grid.grid.verticalLineCount, data.vertical)
            compare(grid.grid.horizontalLineCount, data.horizontal)
        }

        function test_count_badge_data() {
            return [
                { tag: "zero", count: 0, shown: false },
                { tag: "negative", count: -4, shown: false },
                { tag: "one", count: 1, shown: true },
            ]
        }

        function test_count_badge(data) {
            var row = createTemporaryObject(badgeComponent, root)
            row.badge.count = data.count
            compare(row.badge.visible, data.shown)
            if (data.shown) {
                verify(row.badge.implicitWidth > 0)
                tryVerify(function() { return row.implicitWidth > 0 })
                verify(findText(row.badge, "1") !== null)
            } else {
                compare(row.implicitWidth, 0)
                compare(row.badge.implicitHeight, 0)
            }
        }

        function test_rail_items_data() {
            var three = [{ id: "TC1", name: "a", status: "pass" }, { id: "TC2", name: "b", status: "running" },
                         { id: "TC3", name: "c", status: "pending" }]
            return [
                { tag: "no case", cases: [], pills: 0, chevrons: 0 },
                { tag: "one case", cases: three.slice(0, 1), pills: 1, chevrons: 0 },
                { tag: "three cases", cases: three, pills: 3, chevrons: 2 },
            ]
        }

        function test_rail_items(data) {
            var rail = createTemporaryObject(railComponent, root, { testCases: data.cases })
            compare(findAll(rail, "pill", []).length, data.pills)
            compare(findAll(rail, "chevron", []).length, data.chevrons)
            for (var i = 0; i < data.cases.length; ++i)
                verify(findText(rail, data.cases[i].id) !== null, data.cases[i].id)
            // Names are not shown on the rail.
            if (data.cases.length > 0)
                compare(findText(rail, data.cases[0].name), null)
        }

        function test_rail_follows_a_list_model() {
            var model = Qt.createQmlObject('import QtQuick; ListModel {}', root)
            model.append({ id: "TC1", name: "a", status: "fail" })
            var rail = createTemporaryObject(railComponent, root, { testCases: model })
            compare(findAll(rail, "pill", []).length, 1)
            model.append({ id: "TC2", name: "b", status: "pass" })
            compare(findAll(rail, "pill", []).length, 2)
            compare(findAll(rail, "chevron", []).length, 1)
            model.destroy()
        }

        function pixel(image, x, y) {
            return image.pixel(x, y)
        }

        function expectColor(actual, r, g, b, tolerance, tag) {
            verify(Math.abs(actual.r * 255 - r) <= tolerance && Math.abs(actual.g * 255 - g) <= tolerance
                   && Math.abs(actual.b * 255 - b) <= tolerance,
                   tag + ": got " + Math.round(actual.r * 255) + "," + Math.round(actual.g * 255) + ","
                   + Math.round(actual.b * 255) + " expected " + r + "," + g + "," + b)
        }

        function test_card_size_and_borders() {
            var host = createTemporaryObject(cardComponent, root, { })
            var card = host.card
            compare(card.width, 144)
            compare(card.height, 144)

            // Selected, fail: red tint at 0.08 inside, red border at 0.3 (width 1), over black.
            card.status = "fail"
            card.isSelected = true
            waitForRendering(host)
            var image = grabImage(host)
            expectColor(pixel(image, 8 + 72, 8), 0.3 * 239, 0.3 * 68, 0.3 * 68, 6, "selected border")
            expectColor(pixel(image, 8 + 72, 8 + 100), 0.08 * 239, 0.08 * 68, 0.08 * 68, 3, "selected fill")

            // Unselected: the bg900 fill and a 0.5 hairline of white at 0.06, whatever the status.
            card.isSelected = false
            waitForRendering(host)
            image = grabImage(host)
            expectColor(pixel(image, 8 + 72, 8 + 100), 10, 14, 20, 3, "unselected fill")
            var edge = pixel(image, 8 + 72, 8)
            verify(edge.r < 0.08 && Math.abs(edge.r - edge.b) < 0.05, "unselected border is a faint neutral hairline")
        }

        // A pending card's tint is textGhost, white at 0.15: selected, its border is white at
        // 0.3 x 0.15 and its fill at 0.08 x 0.15 over the black, not at 0.3 and 0.08.
        function test_selected_pending_card_composes_opacities() {
            var host = createTemporaryObject(cardComponent, root, { })
            host.card.status = "pending"
            host.card.isSelected = true
            waitForRendering(host)
            var image = grabImage(host)
            expectColor(pixel(image, 8 + 72, 8), 0.045 * 255, 0.045 * 255, 0.045 * 255, 4, "selected border")
            expectColor(pixel(image, 8 + 72, 8 + 100), 0.012 * 255, 0.012 * 255, 0.012 * 255, 2, "selected fill")
        }

        // The strongly coloured pixels of an image's columns [from, to).
        function colouredPixels(image, from, to, height) {
            var count = 0
            for (var x = from; x < to; ++x) {
                for (var y = 0; y < height; ++y) {
                    var p = image.pixel(x, y)
                    if (Math.max(p.r, p.g, p.b) - Math.min(p.r, p.g, p.b) > 0.3)
                        ++count
                }
            }
            return count
        }

        // The bug is in no design family; the warning sign is in DejaVu too, which the
        // system's fallback would take and draw in black and white.
        function test_emoji_are_drawn_in_colour_data() {
            return [
                { tag: "sans", font: DS.body },
                { tag: "mono", font: DS.mono },
            ]
        }

        function test_emoji_are_drawn_in_colour(data) {
            var host = createTemporaryObject(emojiComponent, root, { })
            host.label.font = data.font
            host.label.text = "\uD83D\uDC1B"
            waitForRendering(host)
            var bugWidth = Math.ceil(host.label.implicitWidth)
            host.label.text = "\uD83D\uDC1B \u26A0\uFE0F"
            waitForRendering(host)
            var image = grabImage(host)
            verify(colouredPixels(image, 4, 4 + bugWidth, 30) > 20, "the bug in colour")
            verify(colouredPixels(image, 4 + bugWidth, 4 + Math.ceil(host.label.implicitWidth), 30) > 20,
                   "the warning sign in colour")
        }

        function test_card_name_is_plain_text() {
            var host = createTemporaryObject(cardComponent, root, { })
            host.card.name = "<b>x</b>"
            var label = findText(host.card, "<b>x</b>")
            verify(label !== null)
            compare(label.textFormat, Text.PlainText)
            // Rendered as markup it would be one bold "x"; literally it is eight characters wide.
            var styled = createTemporaryObject(textComponent, root, { text: "<b>x</b>", textFormat: Text.StyledText, font: label.font })
            verify(label.contentWidth > 4 * styled.contentWidth, "the tags are shown, not applied")
        }

        function test_card_name_keeps_to_two_lines() {
            var host = createTemporaryObject(cardComponent, root, { })
            host.card.name = "A very long test case name that goes on and on over many more lines than the card can hold"
            var label = findAll(host.card, "name", [])[0]
            verify(label.truncated)
            compare(label.lineCount, 2)
        }

        function test_section_header_shows_upper_case() {
            var header = createTemporaryObject(headerComponent, root, { title: "Issues Found" })
            compare(header.title, "Issues Found")
            var label = findText(header, "Issues Found")
            compare(label.font.capitalization, Font.AllUppercase)
            var upper = createTemporaryObject(textComponent, root, { text: "ISSUES FOUND", font: label.font })
            fuzzyCompare(label.implicitWidth, upper.implicitWidth, 0.5)
        }

        function test_orb_pulse_follows_pulse() {
            DS.animationScale = 1
            var orb = createTemporaryObject(orbComponent, root, { pulse: false })
            verify(!orb.isPulsing)
            orb.pulse = true
            verify(orb.isPulsing)
            tryVerify(function() { return orb.breath > 0 }, 1000)
            orb.pulse = false
            verify(!orb.isPulsing)
            compare(orb.breath, 0)
            DS.animationScale = 0
        }
    }
}
