import QtQuick
import QtQuick.Layouts

// A one-point rule across a layout.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: DS.borderHover
}
