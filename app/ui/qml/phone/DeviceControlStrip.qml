import QtQuick
import QtQuick.Templates as T
import Varnel.Adapters
import Varnel.DS

// Under the mockup: which device is mirrored (with "Switch" when several are found), the
// app under test from the device's installed apps, and the install of a build with its
// progress and outcome. During a run every choice is disabled: it would restart the app.
Column {
    id: strip

    required property CanvasController canvas
    property bool isAndroid: false
    readonly property PhoneController phone: canvas.phone
    readonly property bool locked: !phone.canChangeDevice

    spacing: 6

    // Row 1: the device, and "Switch" at the trailing end when several are found.
    Item {
        width: parent.width
        height: 14
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 5
                height: 5
                radius: 2.5
                color: DS.neonGreen
            }
            DsText {
                objectName: "deviceName"
                anchors.verticalCenter: parent.verticalCenter
                text: strip.phone.selectedDeviceName
                font: DS.font(DS.body, 10, Font.Medium)
                color: DS.textSecondary
            }
            DsText {
                anchors.verticalCenter: parent.verticalCenter
                text: "·"
                font: DS.font(DS.body, 10, Font.Normal, DS.layoutFor(text))
                color: DS.textGhost
            }
            DsText {
                objectName: "devicePlatform"
                anchors.verticalCenter: parent.verticalCenter
                text: strip.phone.selectedDevicePlatform
                font: DS.font(DS.body, 10, Font.Normal)
                color: DS.textTertiary
            }
        }
        T.Button {
            objectName: "switchDevice"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: strip.phone.deviceCount >= 2
            enabled: !strip.locked
            opacity: enabled ? 1 : 0.4
            implicitWidth: implicitContentWidth
            implicitHeight: implicitContentHeight
            contentItem: DsText {
                text: "Switch"
                font: DS.font(DS.body, 9, Font.Medium)
                color: DS.neonBlue
            }
            background: null
            onClicked: strip.phone.pickDevice("")
        }
    }

    // Row 2: the app menu and the install button.
    Row {
        width: parent.width
        spacing: 6

        T.Button {
            id: appButton
            objectName: "appMenuButton"
            width: parent.width - installButton.width - parent.spacing
            height: 30
            enabled: !strip.locked
            opacity: enabled ? 1 : 0.4
            leftPadding: 10
            rightPadding: 10
            contentItem: Row {
                spacing: 4
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "app.fill"
                    size: 8
                    color: DS.alpha(DS.neonGreen, 0.7)
                }
                DsText {
                    objectName: "currentAppName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: appButton.availableWidth - 4 * 2 - 10 - chevron.width
                    text: strip.phone.currentAppName
                    font: DS.font(DS.body, 10, Font.Medium)
                    color: DS.textPrimary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Icon {
                    id: chevron
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.up.chevron.down"
                    size: 7
                    weight: Font.Bold
                    color: DS.textTertiary
                }
            }
            background: Rectangle {
                radius: 8
                color: DS.bg700
                border.color: DS.borderSubtle
                border.width: 0.5
            }
            onClicked: {
                appMenu.popup(appButton, 0, -appMenu.implicitHeight - 4)
                // Its rows may still be settling: it stays just above the button as they do.
                appMenu.y = Qt.binding(() => -appMenu.implicitHeight - 4)
            }
        }

        IconButton {
            id: installButton
            objectName: "installButton"
            tileSize: 30
            iconName: "arrow.down.app.fill"
            iconSize: 11
            iconColor: DS.textSecondary
            borderColor: DS.borderSubtle
            enabled: !strip.locked && !strip.phone.isInstalling
            T.ToolTip.visible: hovered
            T.ToolTip.text: strip.isAndroid ? "Install .apk" : "Install .app / .ipa"
            onClicked: strip.requestInstall()
        }
    }

    // The install: progress, then the failure with the command's last lines.
    Row {
        objectName: "installProgress"
        visible: strip.phone.isInstalling
        spacing: 6
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 10
        }
        DsText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Installing..."
            font: DS.font(DS.body, 10, Font.Normal)
            color: DS.textTertiary
        }
    }
    Column {
        objectName: "installOutcome"
        width: parent.width
        visible: strip.phone.hasInstallOutcome && !strip.phone.isInstalling
        spacing: 4
        DsText {
            objectName: "installMessage"
            width: parent.width
            text: strip.phone.installMessage
            font: DS.font(DS.body, 10, Font.Medium)
            color: strip.phone.installSucceeded ? DS.neonGreen : DS.neonRed
            wrapMode: Text.Wrap
        }
        DsText {
            objectName: "installOutput"
            width: parent.width
            visible: !strip.phone.installSucceeded && text.length > 0
            text: strip.phone.installOutput
            font: DS.font(DS.mono, 9, Font.Normal)
            color: DS.textTertiary
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 12
            elide: Text.ElideRight
        }
    }

    function requestInstall() {
        if (isAndroid) canvas.showInstallAPK = true
        else canvas.showInstallApp = true
    }

    Menu {
        id: appMenu
        objectName: "appMenu"

        MenuItem {
            text: "No apps found"
            enabled: false
            visible: strip.phone.installedApps.length === 0
            height: visible ? implicitHeight : 0
        }
        Instantiator {
            model: strip.phone.installedApps
            delegate: MenuItem {
                required property var modelData
                objectName: "appItem_" + modelData.bundleId
                text: modelData.displayName
                checked: modelData.bundleId === strip.phone.currentBundleId
                onTriggered: strip.phone.chooseApp(modelData.bundleId)
            }
            onObjectAdded: (index, object) => appMenu.insertItem(index + 1, object)
            onObjectRemoved: (index, object) => appMenu.removeItem(object)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "installMenuItem"
            text: strip.isAndroid ? "Install .apk..." : "Install .app / .ipa..."
            iconName: "arrow.down.app"
            onTriggered: strip.requestInstall()
        }
    }
}
