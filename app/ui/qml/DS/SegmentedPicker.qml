import QtQuick

// A row of mutually exclusive segments; `model` holds their titles. Arrow keys move the
// choice while it has keyboard focus.
FocusScope {
    id: root

    property var model: []
    property int currentIndex: 0
    signal activated(int index)

    function choose(index) {
        if (index < 0 || index >= segments.count || index === currentIndex)
            return
        currentIndex = index
        activated(index)
    }

    implicitWidth: row.implicitWidth + 4
    implicitHeight: row.implicitHeight + 4
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.4

    Keys.onLeftPressed: choose(currentIndex - 1)
    Keys.onRightPressed: choose(currentIndex + 1)

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: DS.bg800
        border.color: DS.borderSubtle
        border.width: 0.5

        FocusRing {
            cornerRadius: 7
            visible: root.activeFocus
        }
    }

    Row {
        id: row
        anchors.centerIn: parent

        Repeater {
            id: segments
            model: root.model

            Rectangle {
                required property int index
                required property var modelData
                readonly property bool selected: index === root.currentIndex

                implicitWidth: label.implicitWidth + 24
                implicitHeight: label.implicitHeight + 10
                radius: 5
                color: selected ? DS.bg700 : "transparent"
                Behavior on color { DsAnimation { motion: DS.quick } }

                DsText {
                    id: label
                    anchors.centerIn: parent
                    text: String(parent.modelData)
                    font: DS.font(DS.body, 11, Font.DemiBold)
                    color: parent.selected ? DS.textPrimary : DS.textTertiary
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        root.forceActiveFocus(Qt.MouseFocusReason)
                        root.choose(parent.index)
                    }
                }
            }
        }
    }
}
