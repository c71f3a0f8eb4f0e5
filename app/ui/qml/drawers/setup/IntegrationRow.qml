import QtQuick
import QtQuick.Layouts
import Varnel.DS

// One integration: its dot, symbol, title and description, and its message.
RowLayout {
    id: mcpRow
    required property var modelData
    width: parent ? parent.width : 0
    height: implicitHeight + 4
    spacing: 8
    StatusOrb {
        size: 7
        color: DS.color(mcpRow.modelData.dotColor)
        opacity: mcpRow.modelData.dotOpacity
    }
    Item {
        Layout.preferredWidth: 14
        implicitHeight: 13
        Icon {
            anchors.centerIn: parent
            name: mcpRow.modelData.icon
            size: 11
            color: DS.textTertiary
        }
    }
    Column {
        Layout.fillWidth: true
        spacing: 1
        DsText {
            width: parent.width
            text: mcpRow.modelData.title
            font: DS.bodySmall
            color: DS.textPrimary
            elide: Text.ElideRight
        }
        // Whole, on as many lines as the drawer's width leaves it beside the message.
        DsText {
            objectName: "integrationDescription"
            width: parent.width
            text: mcpRow.modelData.description
            font: DS.font(DS.body, 9, Font.Normal)
            color: DS.textTertiary
            wrapMode: Text.Wrap
        }
    }
    // A long message (a path) wraps in its own half rather than squeezing the description.
    DsText {
        objectName: "integrationMessage"
        Layout.maximumWidth: mcpRow.width / 2
        text: mcpRow.modelData.message
        font: DS.caption
        color: DS.textSecondary
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
    }
}
