import QtQuick
import QtQuick.Templates as T

// A titled section that folds its content away; the header toggles it by click, Space
// or Return.
Column {
    id: root

    property string title
    property string icon
    property bool expanded: false
    property color iconColor: DS.neonGreen
    property color titleColor: DS.textSecondary
    default property alias content: body.data

    spacing: 8

    T.AbstractButton {
        id: header
        objectName: root.objectName.length > 0 ? root.objectName + "Header" : ""
        width: root.width
        implicitWidth: headerRow.implicitWidth
        implicitHeight: headerRow.implicitHeight + 8
        focusPolicy: Qt.StrongFocus
        onClicked: root.expanded = !root.expanded

        contentItem: Row {
            id: headerRow
            spacing: 6

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                size: 9
                weight: Font.Bold
                color: DS.textTertiary
                rotation: root.expanded ? 90 : 0
                Behavior on rotation { DsAnimation { motion: DS.springSnappy } }
            }

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.icon.length > 0
                name: root.icon
                size: 11
                color: root.iconColor
            }

            DsText {
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                font: DS.font(DS.body, 12, Font.DemiBold)
                color: header.hovered ? DS.textPrimary : root.titleColor
            }
        }

        background: FocusRing {
            cornerRadius: 4
            visible: header.visualFocus
        }
    }

    Column {
        id: body
        width: root.width
        visible: root.expanded
        spacing: 6
    }
}
