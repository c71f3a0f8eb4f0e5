import QtQuick

// A short message that shows at the bottom of its parent and goes away by itself.
// show(text, color) puts it up for `timeout` milliseconds (0 keeps it until hide()).
Item {
    id: root

    property string text
    property color color: DS.neonGreen
    property string icon: "checkmark.circle.fill"
    property int timeout: 3000
    property bool shown: false

    function show(message, accent) {
        text = message
        if (accent !== undefined)
            color = accent
        shown = true
        if (timeout > 0)
            hideTimer.restart()
    }

    function hide() {
        shown = false
    }

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 24
    implicitWidth: pill.width
    implicitHeight: pill.height
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { DsAnimation { motion: DS.quick } }

    Timer {
        id: hideTimer
        interval: root.timeout
        onTriggered: root.hide()
    }

    Rectangle {
        id: pill
        width: row.implicitWidth + 28
        height: row.implicitHeight + 16
        radius: height / 2
        color: DS.bg800
        border.color: DS.alpha(root.color, 0.4)
        border.width: 0.5

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.icon.length > 0
                name: root.icon
                size: 12
                color: root.color
            }

            DsText {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 480)
                text: root.text
                font: DS.font(DS.body, 12, Font.Medium)
                color: DS.textPrimary
                elide: Text.ElideRight
            }
        }
    }
}
