import QtQuick
import QtQuick.Templates as T

// One entry of a Menu: an optional symbol, the text, a check mark when checked, and a
// chevron when it opens a sub-menu.
T.MenuItem {
    id: control

    property string iconName
    property color iconColor: DS.textSecondary
    // The mark a checked item shows.
    property string checkIconName: "checkmark"

    implicitWidth: leftPadding + rightPadding + implicitContentWidth
    implicitHeight: 26
    leftPadding: 8
    rightPadding: 8
    spacing: 6
    font: DS.sans(12, Font.Normal)
    opacity: enabled ? 1 : 0.4

    contentItem: Row {
        spacing: control.spacing

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.iconName.length > 0
            name: control.iconName
            size: 11
            color: control.iconColor
        }

        DsText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: DS.textPrimary
        }

        Item {
            width: 18
            height: 1
            visible: control.checked || control.subMenu
        }

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.checked
            name: control.checkIconName
            size: 10
            weight: Font.Bold
            color: DS.neonGreen
        }

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.subMenu !== null
            name: "chevron.right"
            size: 8
            weight: Font.Bold
            color: DS.textTertiary
        }
    }

    background: Rectangle {
        radius: 4
        color: control.highlighted ? DS.bg700 : "transparent"
    }
}
