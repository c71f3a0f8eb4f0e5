import QtQuick
import Varnel.Adapters
import Varnel.DS

// The two tabs of the top bar: "Testing" turns dev mode off (the folder stays stored), "Dev"
// asks for the project folder, also when dev mode is already on.
Rectangle {
    id: picker
    objectName: "modeTabPicker"

    required property TopBarController bar
    signal devChosen

    component ModeTab: PlainButton {
        id: tab
        property string title
        property string iconName
        property bool isActive: false
        implicitWidth: tabRow.implicitWidth + 20
        implicitHeight: tabRow.implicitHeight + 10
        focusRadius: 5
        pointingHand: true
        background: Rectangle {
            radius: 5
            color: tab.isActive ? DS.alpha(DS.neonGreen, 0.12) : "transparent"
            Behavior on color { ColorAnimation { duration: 200 * DS.animationScale; easing.type: Easing.InOutQuad } }
        }
        Row {
            id: tabRow
            anchors.centerIn: parent
            spacing: 3
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: tab.iconName
                size: 8
                color: tab.isActive ? DS.neonGreen : DS.textTertiary
            }
            DsText {
                text: tab.title
                font: DS.font(DS.body, 10, Font.DemiBold)
                color: tab.isActive ? DS.neonGreen : DS.textTertiary
            }
        }
    }

    implicitWidth: tabs.implicitWidth
    implicitHeight: tabs.implicitHeight
    radius: 6
    color: DS.bg950
    border.width: 0.5
    border.color: DS.borderSubtle

    Row {
        id: tabs
        spacing: 0
        ModeTab {
            objectName: "testingTab"
            title: "Testing"
            iconName: "play.circle"
            isActive: !picker.bar.devModeEnabled
            onClicked: picker.bar.chooseTestingMode()
        }
        ModeTab {
            objectName: "devTab"
            title: "Dev"
            iconName: "hammer.fill"
            isActive: picker.bar.devModeEnabled
            onClicked: picker.devChosen()
        }
    }
}
