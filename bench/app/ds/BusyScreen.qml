import QtQuick
import Varnel.DS

// A busy screen for frame timing: the grid, 20 breathing orbs and 10 glowing buttons.
Rectangle {
    width: 1200
    height: 800
    color: DS.bg950

    GridBackground {
        anchors.fill: parent
    }

    Grid {
        x: 40
        y: 40
        columns: 10
        spacing: 40
        Repeater {
            model: 20
            StatusOrb {
                required property int index
                color: [DS.neonGreen, DS.neonBlue, DS.neonAmber, DS.neonRed][index % 4]
                size: 10
                pulse: true
            }
        }
    }

    Grid {
        x: 40
        y: 200
        columns: 5
        spacing: 40
        Repeater {
            model: 10
            GlowButton {
                required property int index
                text: "Run Test " + (index + 1)
                isLarge: index % 2 === 0
                down: index % 3 === 0
            }
        }
    }
}
