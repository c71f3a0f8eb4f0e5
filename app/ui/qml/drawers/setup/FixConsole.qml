import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel.Adapters
import Varnel.DS
import Varnel.Feed

// The fix's lines, coloured by their tag; only the lines in sight have delegates, and
// the list follows its newest line.
Column {
    id: fixConsole
    objectName: "fixConsole"

    required property SetupController setup

    spacing: 4
    RowLayout {
        width: parent.width
        spacing: 6
        Icon {
            objectName: "consoleIcon"
            name: fixConsole.setup.consoleIcon
            size: 11
            color: DS.color(fixConsole.setup.consoleColor)
        }
        DsText {
            objectName: "consoleTitle"
            Layout.fillWidth: true
            text: fixConsole.setup.consoleTitle
            font: DS.captionSmall
            color: DS.textSecondary
        }
        SetupRowAction {
            objectName: "stopFix"
            visible: fixConsole.setup.offersStop
            text: "Stop"
            color: DS.neonRed
            font: DS.font(DS.body, 10, Font.DemiBold)
            onClicked: fixConsole.setup.stop()
        }
        SetupRowAction {
            objectName: "closeConsole"
            visible: fixConsole.setup.offersClose
            iconName: "xmark"
            color: DS.textTertiary
            onClicked: fixConsole.setup.closeConsole()
        }
    }
    Rectangle {
        width: parent.width
        height: Math.min(lines.contentHeight, 120) + 16
        radius: 6
        color: DS.bg950
        ListView {
            id: lines
            objectName: "consoleLines"
            x: 8
            y: 8
            width: parent.width - 16
            height: parent.height - 16
            clip: true
            spacing: 2
            cacheBuffer: 0
            boundsBehavior: Flickable.StopAtBounds
            model: fixConsole.setup.console
            // Selectable lines: what a command printed can be copied.
            delegate: SelectableText {
                required property string line
                required property int lineColor
                required property real lineOpacity
                objectName: "consoleLine"
                width: ListView.view.width
                text: line
                font: DS.monoSmall
                color: DS.alpha(DS.color(lineColor), lineOpacity)
                wrapMode: TextEdit.WrapAnywhere
            }
            T.ScrollBar.vertical: T.ScrollBar {
                policy: T.ScrollBar.AlwaysOn
                contentItem: Rectangle {
                    implicitWidth: 3
                    radius: 1.5
                    color: DS.textGhost
                }
            }
            onCountChanged: if (count > 0) Qt.callLater(positionViewAtEnd)
            Component.onCompleted: positionViewAtEnd()
        }
    }
}
