import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The project row's content in dev mode: the folder, shortened and elided in the middle when
// it does not fit, and "Change" to choose another.
RowLayout {
    id: pathBar
    objectName: "devModePathBar"

    required property TopBarController bar
    signal changeClicked

    spacing: 8

    Icon {
        name: "folder.fill"
        size: 10
        color: DS.neonGreen
    }
    DsText {
        objectName: "projectPath"
        Layout.fillWidth: true
        text: pathBar.bar.projectPathShown
        font: DS.font(DS.mono, 11, Font.Normal)
        color: DS.textSecondary
        maximumLineCount: 1
        elide: Text.ElideMiddle
    }
    PlainButton {
        objectName: "changeFolderButton"
        text: "Change"
        implicitWidth: implicitContentWidth
        implicitHeight: implicitContentHeight
        focusRadius: 3
        pointingHand: true
        onClicked: pathBar.changeClicked()
        contentItem: DsText {
            text: parent.text
            font: DS.font(DS.body, 10, Font.Medium)
            color: DS.neonGreen
        }
    }
}
