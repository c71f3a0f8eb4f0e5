import QtQuick
import QtQuick.Layouts
import Varnel.DS
import Varnel.Feed

// The agent is thinking: three dots, one lit, walking while the row is on screen.
Rectangle {
    id: row
    objectName: "thinkingRow"
    property int dotPhase: 0
    // With animations stopped the first dot stays lit, wherever the walk had got to.
    readonly property int litDot: DS.animationScale > 0 ? dotPhase : 0

    implicitHeight: layout.implicitHeight + 20
    radius: 10
    color: DS.alpha(DS.neonPurple, 0.03)

    // The list destroys rows that leave the screen, which ends the subscription.
    Component.onCompleted: ThinkingTicker.subscribe()
    Component.onDestruction: ThinkingTicker.unsubscribe()
    Connections {
        target: ThinkingTicker
        function onTick() { row.dotPhase = (row.dotPhase + 1) % 3 }
    }

    RowLayout {
        id: layout
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 10
        IconBadge {
            color: DS.purpleDim
            symbol: "brain"
            accent: DS.neonPurple
            glowing: true
        }
        DsText {
            text: "Thinking"
            font: DS.font(DS.body, 13, Font.Medium)
            color: DS.textSecondary
        }
        Row {
            spacing: 3
            Repeater {
                model: 3
                Rectangle {
                    required property int index
                    width: 5
                    height: 5
                    radius: 2.5
                    color: DS.neonPurple
                    opacity: row.litDot === index ? 1 : 0.25
                    Behavior on opacity { NumberAnimation { duration: 300 * DS.animationScale; easing.type: Easing.InOutQuad } }
                }
            }
        }
        Item { Layout.fillWidth: true }
    }
}
