import QtQuick
import QtQuick.Templates as T
import Varnel.Adapters
import Varnel.DS

// The Android CLI: ready, installing (the newest step), failed (the reason, Retry and the
// manual command) or not yet installed. Without an installer address nothing can be
// downloaded: the buttons are off and the card says why.
Item {
    id: androidCLICard

    required property OnboardingController onboarding
    readonly property string form: onboarding.androidCLIForm

    objectName: "androidCLICard"
    implicitHeight: form === "failed" ? failedBox.implicitHeight : plainRows.implicitHeight

    // A small pill-shaped button in the plain style.
    component Pill: T.Button {
        id: pill
        property color fill: DS.neonGreen
        property color ink: DS.bg950
        property string symbol
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        font: DS.font(DS.body, 10, Font.Bold)
        opacity: enabled ? 1 : 0.4
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        contentItem: Row {
            spacing: 3
            Icon {
                visible: pill.symbol.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: pill.symbol
                size: 9
                color: pill.ink
            }
            DsText {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.text
                font: pill.font
                color: pill.ink
            }
        }
        background: Rectangle {
            radius: 20
            color: pill.fill
        }
    }

    component TwoLines: Column {
        property string title
        property string subtitle
        property color subtitleColor: DS.textTertiary
        property font subtitleFont: DS.font(DS.body, 10, Font.Normal)
        DsText {
            objectName: "cardLine"
            text: parent.title
            font: DS.font(DS.body, 11, Font.DemiBold)
        }
        DsText {
            objectName: "cardLine"
            width: parent.width
            text: parent.subtitle
            font: parent.subtitleFont
            color: parent.subtitleColor
            wrapMode: Text.Wrap
        }
    }

    Item {
        id: plainRows
        width: parent.width
        visible: androidCLICard.form !== "failed"
        implicitHeight: Math.max(readyRow.visible ? readyRow.implicitHeight : 0,
                                 progressRow.visible ? progressRow.implicitHeight : 0,
                                 installRow.visible ? installRow.implicitHeight : 0)

        // The ready row.
        Item {
            id: readyRow
            objectName: "androidCLIReady"
            visible: androidCLICard.form === "ready"
            width: parent.width
            implicitHeight: readyTexts.implicitHeight
            Row {
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "bolt.badge.a.fill"
                    size: 12
                    color: DS.neonGreen
                }
                TwoLines {
                    id: readyTexts
                    width: readyRow.width - 120
                    title: "Android CLI ready"
                    subtitle: "3x faster tests, 70% fewer tokens"
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    size: 9
                    weight: Font.Bold
                    color: DS.neonGreen
                }
                DsText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Installed"
                    font: DS.font(DS.body, 9, Font.Bold)
                    color: DS.neonGreen
                }
            }
        }

        // The progress row.
        Row {
            id: progressRow
            objectName: "androidCLIProgress"
            visible: androidCLICard.form === "installing"
            width: parent.width
            spacing: 8
            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                size: 12
            }
            TwoLines {
                width: parent.width - 20
                title: "Setting up Android CLI"
                subtitle: androidCLICard.onboarding.androidCLIStatus || "Starting..."
                subtitleColor: DS.neonBlue
                subtitleFont: DS.font(DS.mono, 10, Font.Normal)
            }
        }

        // The install row.
        Item {
            id: installRow
            objectName: "androidCLIInstall"
            visible: androidCLICard.form === "install"
            width: parent.width
            implicitHeight: Math.max(installTexts.implicitHeight, installNow.implicitHeight)
            Row {
                width: parent.width - installNow.width - 8
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "bolt.badge.a"
                    size: 11
                    color: DS.textTertiary
                }
                TwoLines {
                    id: installTexts
                    width: parent.width - 22
                    title: "Android CLI"
                    subtitle: androidCLICard.onboarding.androidCLIInstallHint
                }
            }
            Pill {
                id: installNow
                objectName: "installNowButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "Install now"
                enabled: androidCLICard.onboarding.canInstallAndroidCLI
                onClicked: androidCLICard.onboarding.installAndroidCLI()
            }
        }
    }

    // The failure box.
    Rectangle {
        id: failedBox
        objectName: "androidCLIFailed"
        visible: androidCLICard.form === "failed"
        width: parent.width
        implicitHeight: failedColumn.implicitHeight + 20
        radius: 6
        color: DS.warningDim
        border.color: DS.alpha(DS.neonAmber, 0.25)
        border.width: 0.5

        Column {
            id: failedColumn
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 6
            Row {
                spacing: 6
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.triangle.fill"
                    size: 10
                    color: DS.neonAmber
                }
                DsText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Android CLI install failed"
                    font: DS.font(DS.body, 11, Font.DemiBold)
                }
            }
            DsText {
                objectName: "androidCLIFailure"
                width: parent.width
                text: androidCLICard.onboarding.androidCLIStatus
                font: DS.font(DS.body, 10, Font.Normal)
                color: DS.textSecondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            DsText {
                width: parent.width
                text: "Falling back to ADB \u2014 tests still work, just slower. Install manually for better support."
                font: DS.font(DS.body, 9, Font.Normal)
                color: DS.textTertiary
                wrapMode: Text.Wrap
            }
            DsText {
                width: parent.width
                visible: !androidCLICard.onboarding.canInstallAndroidCLI
                text: androidCLICard.onboarding.installerUnavailableReason
                font: DS.font(DS.body, 9, Font.Normal)
                color: DS.textTertiary
                wrapMode: Text.Wrap
            }
            Row {
                spacing: 6
                Pill {
                    objectName: "retryButton"
                    text: "Retry"
                    symbol: "arrow.clockwise"
                    font: DS.font(DS.body, 10, Font.DemiBold)
                    fill: DS.alpha(DS.neonGreen, 0.12)
                    ink: DS.neonGreen
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 3
                    bottomPadding: 3
                    enabled: androidCLICard.onboarding.canInstallAndroidCLI
                    onClicked: androidCLICard.onboarding.installAndroidCLI()
                }
                Pill {
                    objectName: "copyInstallCommandButton"
                    text: "Copy install command"
                    symbol: "doc.on.doc"
                    font: DS.font(DS.body, 10, Font.Medium)
                    fill: "transparent"
                    ink: DS.textSecondary
                    leftPadding: 0
                    enabled: androidCLICard.onboarding.canInstallAndroidCLI
                    onClicked: androidCLICard.onboarding.copyAndroidCLIInstallCommand()
                }
            }
        }
    }
}
