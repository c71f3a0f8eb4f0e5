import QtQuick
import QtQuick.Controls.Basic as Basic
import Varnel.DS

// One tab's entries as a lazy list with a scroll bar, or its empty state.
ListView {
    id: list

    property int entryCount: 0
    property string emptyIcon
    property string emptyTitle
    property string emptySubtitle

    clip: true
    spacing: 8
    topMargin: 16
    bottomMargin: 16
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    Basic.ScrollBar.vertical: Basic.ScrollBar { policy: Basic.ScrollBar.AsNeeded }

    // The tab's empty state: centred, 24 points of space above and below.
    Column {
        objectName: "tabEmptyState"
        visible: list.entryCount === 0
        width: list.width
        y: 24
        spacing: 8
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: list.emptyIcon
            size: 24
            weight: Font.Light
            color: DS.textTertiary
        }
        DsText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: list.emptyTitle
            font: DS.body
            color: DS.textSecondary
        }
        DsText {
            width: parent.width - 32
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: list.emptySubtitle
            font: DS.caption
            color: DS.textTertiary
        }
    }
}
