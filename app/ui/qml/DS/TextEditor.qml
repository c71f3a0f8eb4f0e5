import QtQuick

// A multi-line plain-text editor that scrolls its text to keep the cursor in view.
Item {
    id: root

    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property alias readOnly: area.readOnly
    property alias font: area.font
    readonly property alias textArea: area

    implicitWidth: 320
    implicitHeight: 120
    opacity: enabled ? 1 : 0.4

    FieldBackground {
        anchors.fill: parent
        focused: area.activeFocus
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        contentWidth: width
        contentHeight: area.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        function ensureVisible(r) {
            if (contentY >= r.y)
                contentY = r.y
            else if (contentY + height <= r.y + r.height)
                contentY = r.y + r.height - height
        }

        PlainTextArea {
            id: area

            width: flick.width
            // Fills the box, so a click anywhere in it places the cursor.
            height: Math.max(implicitHeight, flick.height)
            implicitHeight: contentHeight + topPadding + bottomPadding
            padding: 9
            onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
        }
    }
}
