import QtQuick

// The centred placeholder of an empty list: a faint glowing symbol, a title and a
// subtitle, in the middle of the space offered.
Item {
    id: root

    property string icon
    property string title
    property string subtitle

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Column {
        id: column
        anchors.centerIn: parent
        width: root.width
        spacing: 16

        NeonGlow {
            anchors.horizontalCenter: parent.horizontalCenter
            color: DS.neonGreen
            radius: 20
            intensity: 0.1

            Icon {
                name: root.icon
                size: 36
                weight: Font.ExtraLight
                color: DS.alpha(DS.textTertiary, 0.4)
            }
        }

        DsText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            font: DS.titleMedium
            color: DS.textPrimary
            wrapMode: Text.Wrap
        }

        DsText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.subtitle
            font: DS.bodySmall
            color: DS.textTertiary
            wrapMode: Text.Wrap
        }
    }
}
