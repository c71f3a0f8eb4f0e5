import QtQuick
import Varnel.Adapters
import Varnel.DS

// The divider between the device column and the content: a hairline with a 12-point grip
// that shows the resize cursor and drags the column's width (220 to 600) through the canvas.
Item {
    id: divider

    required property CanvasController canvas

    implicitWidth: 12

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 1
        height: parent.height
        color: DS.borderSubtle
    }

    MouseArea {
        id: grip
        objectName: "dividerGrip"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SizeHorCursor
        preventStealing: true
        property real pressX: 0
        property bool dragging: false
        onPressed: mouse => {
            pressX = mapToGlobal(mouse.x, 0).x
            dragging = false
        }
        onPositionChanged: mouse => {
            if (!pressed) return
            const translation = mapToGlobal(mouse.x, 0).x - pressX
            if (!dragging && Math.abs(translation) < 1) return
            dragging = true
            divider.canvas.phone.dragDivider(translation)
        }
        onReleased: {
            if (dragging) divider.canvas.phone.endDividerDrag()
            dragging = false
        }
        onCanceled: {
            if (dragging) divider.canvas.phone.endDividerDrag()
            dragging = false
        }
    }
}
