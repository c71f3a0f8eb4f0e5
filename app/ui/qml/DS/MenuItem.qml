import QtQuick
import QtQuick.Templates as T

// One entry of a Menu: an optional symbol, the text, a check mark when checked, a chevron
// when it opens a sub-menu, and the keys of its action at the right edge. A destructive
// entry (Delete) is drawn in red.
T.MenuItem {
    id: control

    property string iconName
    property bool destructive: false
    property color iconColor: destructive ? DS.neonRed : DS.textSecondary
    // The mark a checked item shows.
    property string checkIconName: "checkmark"
    // The action's keys as written ("Ctrl+Shift+U"); empty without any.
    readonly property string shortcutText: action && action.shortcut ? String(action.shortcut) : ""

    // An entry made for an action goes by the action's name.
    objectName: action ? action.objectName : ""

    implicitWidth: leftPadding + rightPadding + implicitContentWidth
    implicitHeight: 26
    leftPadding: 8
    rightPadding: 8
    spacing: 6
    font: DS.font(DS.body, 12, Font.Normal)
    opacity: enabled ? 1 : 0.4

    contentItem: Item {
        implicitWidth: entry.implicitWidth + (shortcutLabel.visible ? 24 + shortcutLabel.implicitWidth : 0)
        implicitHeight: entry.implicitHeight

        Row {
            id: entry
            anchors.verticalCenter: parent.verticalCenter
            spacing: control.spacing

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName.length > 0
                name: control.iconName
                size: 11
                color: control.iconColor
            }

            DsText {
                objectName: "menuItemText"
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.destructive ? DS.neonRed : DS.textPrimary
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

        DsText {
            id: shortcutLabel
            objectName: "shortcutLabel"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: control.shortcutText
            font: control.font
            color: DS.textTertiary
        }
    }

    background: Rectangle {
        radius: 4
        color: control.highlighted ? DS.bg700 : "transparent"
    }
}
