import QtQuick
import QtQuick.Layouts

// A small capitalised label above its control.
ColumnLayout {
    property string label
    default property alias content: holder.data
    Layout.fillWidth: true
    spacing: 4
    DsText {
        text: parent.label.toUpperCase()
        font: DS.font(DS.body, 10, Font.DemiBold, { letterSpacing: 0.5 })
        color: DS.textTertiary
    }
    Item {
        id: holder
        Layout.fillWidth: true
        implicitHeight: childrenRect.height
    }
}
