import QtQuick
import Varnel.DS
import Varnel.Phone

// One card of the picker: a small phone with the device's thumbnail, its name and platform.
PlainButton {
    id: card
    property string deviceId
    property string name
    property string platform
    property bool isAndroid
    property real phoneWidth: 100
    property string thumbnail
    readonly property var geometry: PhoneGeometry.card(phoneWidth)
    signal chosen()
    focusRadius: 18
    pointingHand: true
    onClicked: chosen()
    objectName: "deviceCard_" + deviceId
    width: cardColumn.implicitWidth + 24
    height: cardColumn.implicitHeight + 24
    opacity: enabled ? 1 : 0.4

    background: Rectangle {
        radius: 18
        color: DS.alpha(DS.bg800, 0.5)
        border.color: DS.borderHover
        border.width: 0.5
    }
    Column {
        id: cardColumn
        x: 12
        y: 12
        spacing: 10
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: card.geometry.phoneWidth
            height: card.geometry.phoneHeight
            Rectangle {
                id: cardGlowShape
                anchors.centerIn: parent
                width: card.geometry.phoneWidth + 20
                height: card.geometry.phoneHeight + 16
                radius: 24
                color: DS.neonGreen
                visible: false
            }
            BlurredShadow {
                anchors.fill: cardGlowShape
                source: cardGlowShape
                radius: 30
                color: DS.neonGreen
                opacity: 0.06
            }
            BlurredShadow {
                anchors.fill: body
                source: body
                verticalOffset: 5
                radius: 20
                color: Qt.rgba(0, 0, 0, 0.5)
            }
            Rectangle {
                id: body
                anchors.fill: parent
                radius: 22
                border.color: Qt.rgba(0.3, 0.3, 0.3, 1)
                border.width: 0.5
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(0.14, 0.14, 0.14, 1) }
                    GradientStop { position: 1; color: Qt.rgba(0.06, 0.06, 0.06, 1) }
                }
            }
            Item {
                anchors.centerIn: parent
                width: card.geometry.screenWidth
                height: card.geometry.screenHeight
                Rectangle {
                    id: cardScreen
                    anchors.fill: parent
                    radius: 19
                    color: Qt.rgba(0.03, 0.03, 0.03, 1)
                }
                Image {
                    id: thumb
                    objectName: "thumbnail"
                    anchors.fill: parent
                    visible: false
                    source: card.thumbnail
                    fillMode: Image.PreserveAspectCrop
                    cache: false
                    smooth: true
                    mipmap: true
                }
                RoundedCut {
                    anchors.fill: parent
                    visible: card.thumbnail.length > 0
                    source: thumb
                    radius: cardScreen.radius
                }
                Icon {
                    objectName: "placeholderSymbol"
                    anchors.centerIn: parent
                    visible: card.thumbnail.length === 0
                    name: card.isAndroid ? "antenna.radiowaves.left.and.right" : "apple.logo"
                    size: 24
                    weight: Font.ExtraLight
                    color: DS.textGhost
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 4
                    width: card.isAndroid ? 5 : 36
                    height: card.isAndroid ? 5 : 11
                    radius: height / 2
                    color: "black"
                }
            }
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 3
            DsText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: card.name
                font: DS.font(DS.body, 12, Font.DemiBold)
                color: DS.textPrimary
            }
            DsText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: card.platform
                font: DS.font(DS.body, 10, Font.Normal)
                color: DS.textTertiary
            }
        }
    }
}
