import QtQuick
import QtQuick.Layouts
import Varnel.DS
import Varnel.Feed

// A screenshot was taken; the image itself is not shown in the feed.
GlassCard {
    objectName: "screenshotRow"
    cornerRadius: 6
    padding: 0
    implicitHeight: 44

    RowLayout {
        x: 12
        width: parent.width - 24
        height: parent.height
        spacing: 10
        IconBadge {
            color: DS.purpleDim
            symbol: "camera.fill"
            accent: DS.neonPurple
        }
        DsText {
            text: "Screenshot captured"
            font: DS.font(DS.body, 12, Font.Medium)
            color: DS.textSecondary
            Layout.fillWidth: true
        }
        FeedTime {
            time: model.timestamp
        }
    }
}
