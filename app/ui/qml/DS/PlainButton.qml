import QtQuick
import QtQuick.Templates as T

// A button in the plain style, its look all its own (a tab, a pill, a chip, a tile): Tab
// reaches it, Space or Return presses it, and the focus ring follows its shape while the
// keyboard has it. A click leaves the keyboard where it was unless a user widens the policy.
T.AbstractButton {
    id: control

    // The corner radius of the shape the focus ring goes around.
    property real focusRadius: 6
    // The pointing hand over it, for controls that do not look like buttons.
    property bool pointingHand: false

    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    HoverHandler {
        cursorShape: control.pointingHand ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    FocusRing {
        cornerRadius: control.focusRadius
        visible: control.visualFocus
    }
}
