import QtQuick
import Varnel.DS

// Stands where the resizable divider goes between the device column and the phase's body.
Item {
    objectName: "resizableDivider"
    implicitWidth: 12
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 0.5
        height: parent.height
        color: DS.borderSubtle
    }
}
