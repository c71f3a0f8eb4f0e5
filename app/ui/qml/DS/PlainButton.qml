import QtQuick
import QtQuick.Templates as T

// A button in the plain style, its look all its own (a tab, a pill, a chip, a tile): Tab
// reaches it, Space presses it, and the focus ring follows its shape while the keyboard has
// it. Return stays with the page's or sheet's default button, as on the Mac. A click leaves
// the keyboard where it was unless a user widens the policy.
T.AbstractButton {
    id: control

    // The corner radius of the shape the focus ring goes around.
    property real focusRadius: 6
    // The pointing hand over it, for controls that do not look like buttons.
    property bool pointingHand: false

    focusPolicy: Qt.TabFocus

    HoverHandler {
        cursorShape: control.pointingHand ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    FocusRing {
        cornerRadius: control.focusRadius
        visible: control.visualFocus
    }
}
