import QtQuick
import Varnel.Adapters
import Varnel.DS

// The device page: the booted simulators (or a boot), the running emulators with their
// Google Play marks and the Android CLI card, and the app under test. Every choice is
// stored at once.
Item {
    id: deviceStep

    required property OnboardingController onboarding

    objectName: "deviceStep"
    // The cards, then the closing line below them.
    implicitHeight: cards.implicitHeight + 16 + closingLine.implicitHeight + 16

    readonly property var simulatorRows: [{ "title": "Select a simulator...", "value": "" }].concat(onboarding.simulators)
    readonly property var appRows: [{ "title": "Select an app...", "value": "" }].concat(onboarding.apps)

    // The row of `rows` whose value is `value`; -1 shows no row (a stored simulator that is gone).
    function rowOf(rows, value) {
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].value === value)
                return i
        }
        return -1
    }

    // The frame the three cards share, a little tighter than the AI page's.
    component DeviceCard: OnboardingCard {
        padding: 14
        contentSpacing: 8
    }

    component CardHeader: Row {
        property string icon
        property string title
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: parent.icon
            size: 11
            color: DS.neonGreen
        }
        DsText {
            anchors.verticalCenter: parent.verticalCenter
            text: parent.title
            font: DS.font(DS.body, 12, Font.DemiBold)
        }
    }

    Column {
        id: cards
        width: parent.width
        spacing: 0

        DsText {
            text: "Select Device"
            font: DS.font(DS.body, 22, Font.Bold)
        }
        Item { width: 1; height: 6 }
        DsText {
            width: parent.width
            text: "Pick which device to test on. Varnel will auto-detect running simulators and emulators."
            font: DS.body
            color: DS.textSecondary
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 20 }

        Column {
            width: parent.width
            spacing: 12

            // The iOS card.
            DeviceCard {
                objectName: "iosCard"

                Item {
                    width: parent.width
                    height: refresh.implicitHeight
                    CardHeader {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "iphone"
                        title: "iOS Simulators"
                    }
                    GhostButton {
                        id: refresh
                        objectName: "refreshDevicesButton"
                        anchors.right: parent.right
                        color: DS.textSecondary
                        text: "Refresh"
                        font: DS.font(DS.body, 10, Font.Medium)
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 3
                        bottomPadding: 3
                        contentItem: IconLabel {
                            icon: "arrow.clockwise"
                            iconSize: 9
                            iconWeight: Font.Normal
                            text: refresh.text
                            font: refresh.font
                            color: DS.textSecondary
                            spacing: 4
                        }
                        onClicked: deviceStep.onboarding.refreshDevices()
                    }
                }

                Item {
                    objectName: "noSimulators"
                    visible: deviceStep.onboarding.simulators.length === 0
                    width: parent.width
                    height: Math.max(emptyTexts.implicitHeight, boot.implicitHeight)
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "iphone.slash"
                            size: 16
                            color: DS.textTertiary
                        }
                        Column {
                            id: emptyTexts
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            DsText {
                                text: "No simulators running"
                                font: DS.font(DS.body, 12, Font.Medium)
                                color: DS.textSecondary
                            }
                            DsText {
                                text: deviceStep.onboarding.xcodeOK ? "Tap below to boot one, or open Simulator.app"
                                                                     : "Install Xcode to use iOS simulators"
                                font: DS.font(DS.body, 10, Font.Normal)
                                color: DS.textTertiary
                            }
                        }
                    }
                    GlowButton {
                        id: boot
                        objectName: "bootSimulatorButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: deviceStep.onboarding.xcodeOK && !deviceStep.onboarding.isBootingSimulator
                        text: "Boot Simulator"
                        font: DS.font(DS.body, 10, Font.DemiBold)
                        leftPadding: 12
                        rightPadding: 12
                        topPadding: 5
                        bottomPadding: 5
                        contentItem: IconLabel {
                            icon: "power"
                            iconSize: 9
                            iconWeight: Font.Normal
                            text: boot.text
                            font: boot.font
                            color: DS.bg950
                            spacing: 4
                        }
                        onClicked: deviceStep.onboarding.bootSimulator()
                    }
                    Spinner {
                        objectName: "bootingSpinner"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: deviceStep.onboarding.isBootingSimulator
                        size: 14
                    }
                }

                Picker {
                    id: simulatorPicker
                    objectName: "simulatorPicker"
                    visible: deviceStep.onboarding.simulators.length > 0
                    width: parent.width
                    textRole: "title"
                    valueRole: "value"
                    model: deviceStep.simulatorRows
                    currentIndex: deviceStep.rowOf(deviceStep.simulatorRows, deviceStep.onboarding.selectedSimulatorUDID)
                    // Only a user's pick switches the mode; the default chosen by a refresh does not.
                    onActivated: deviceStep.onboarding.pickSimulator(currentValue)
                }
            }

            // The Android card.
            DeviceCard {
                objectName: "androidCard"
                visible: deviceStep.onboarding.showsAndroidCard

                CardHeader {
                    icon: "antenna.radiowaves.left.and.right"
                    title: "Android Emulators"
                }

                DsText {
                    visible: deviceStep.onboarding.emulators.length === 0
                    width: parent.width
                    text: "No emulators running. Open Android Studio \u2192 Device Manager to start one."
                    font: DS.font(DS.body, 11, Font.Normal)
                    color: DS.textTertiary
                    wrapMode: Text.Wrap
                }

                Repeater {
                    model: deviceStep.onboarding.emulators

                    Rectangle {
                        id: emulatorRow
                        required property var modelData
                        objectName: "emulator_" + modelData.serial
                        width: parent.width
                        height: rowContent.implicitHeight + 16
                        radius: 6
                        color: DS.bg700

                        Row {
                            id: rowContent
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "checkmark.circle.fill"
                                size: 12
                                color: emulatorRow.modelData.selected ? DS.neonGreen : DS.textGhost
                            }
                            DsText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: emulatorRow.modelData.name
                                font: DS.font(DS.body, 12, Font.Medium)
                            }
                        }
                        Icon {
                            id: playMark
                            objectName: "googlePlayMark"
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            visible: emulatorRow.modelData.googlePlay
                            name: "exclamationmark.triangle.fill"
                            size: 10
                            color: DS.neonAmber
                            HoverHandler { id: playHover }
                        }
                        DsText {
                            visible: playHover.hovered
                            anchors.right: playMark.left
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Google Play image \u2014 network inspection unavailable"
                            font: DS.captionSmall
                            color: DS.neonAmber
                        }
                        TapHandler {
                            onTapped: deviceStep.onboarding.pickEmulator(emulatorRow.modelData.serial)
                        }
                    }
                }

                Rectangle {
                    objectName: "googlePlayBox"
                    visible: deviceStep.onboarding.showsGooglePlayBox
                    width: parent.width
                    height: playTexts.implicitHeight + 16
                    radius: 6
                    color: DS.warningDim
                    Row {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "exclamationmark.triangle.fill"
                            size: 10
                            color: DS.neonAmber
                        }
                        Column {
                            id: playTexts
                            spacing: 2
                            DsText {
                                text: "Google Play image detected"
                                font: DS.font(DS.body, 10, Font.DemiBold)
                            }
                            DsText {
                                text: "Network logs + API mocks won't work \u2014 create an emulator with Google APIs image for full support"
                                font: DS.font(DS.body, 9, Font.Normal)
                                color: DS.textTertiary
                            }
                        }
                    }
                }

                Rectangle {
                    width: parent.width
                    height: 1
                    color: DS.textPrimary
                    opacity: 0.2 * 0.3
                }

                AndroidCLICard {
                    width: parent.width
                    onboarding: deviceStep.onboarding
                }
            }

            // The app card.
            DeviceCard {
                objectName: "appCard"
                visible: deviceStep.onboarding.showsAppCard

                DsText {
                    text: "Select App (optional)"
                    font: DS.font(DS.body, 11, Font.DemiBold)
                    color: DS.textSecondary
                }
                Picker {
                    objectName: "appPicker"
                    visible: deviceStep.onboarding.apps.length > 0
                    width: parent.width
                    textRole: "title"
                    valueRole: "value"
                    model: deviceStep.appRows
                    currentIndex: deviceStep.rowOf(deviceStep.appRows, deviceStep.onboarding.appSetting)
                    onActivated: deviceStep.onboarding.appSetting = currentValue
                }
                TextField {
                    objectName: "appField"
                    visible: deviceStep.onboarding.apps.length === 0
                    width: parent.width
                    placeholderText: "com.example.app"
                    font: DS.font(DS.mono, 12, Font.Normal)
                    padding: 8
                    text: deviceStep.onboarding.appSetting
                    onTextEdited: deviceStep.onboarding.appSetting = text
                    // Return while typing an identifier does not end the onboarding.
                    Keys.onReturnPressed: event => event.accepted = true
                    Keys.onEnterPressed: event => event.accepted = true
                    background: Rectangle {
                        radius: 6
                        color: DS.bg700
                        border.color: DS.borderSubtle
                        border.width: 0.5
                    }
                }
                DsText {
                    objectName: "appCount"
                    visible: deviceStep.onboarding.apps.length > 0
                    text: deviceStep.onboarding.apps.length + " app(s) found"
                    font: DS.font(DS.body, 10, Font.Normal)
                    color: DS.textTertiary
                }
            }
        }
    }

    DsText {
        id: closingLine
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        text: "You can change these anytime in Settings."
        font: DS.font(DS.body, 10, Font.Normal)
        color: DS.textTertiary
    }
}
