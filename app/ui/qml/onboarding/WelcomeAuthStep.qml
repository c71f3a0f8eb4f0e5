import QtQuick
import Varnel.DS
import Varnel.Feed
import Varnel.Shell

// The AI page: the logo, the name and tagline, three feature chips and the AI-setup block
// with its one card (Claude Code ready, another tool found, or the API key) and the two
// optional sections (an API key beside a found agent, the Claude Code install).
Column {
    id: welcomeAuthStep

    required property OnboardingController onboarding

    objectName: "welcomeAuthStep"
    spacing: 0

    component FeatureChip: Rectangle {
        id: chip
        property string icon
        property string text
        implicitWidth: chipRow.implicitWidth + 24
        implicitHeight: chipRow.implicitHeight + 12
        radius: height / 2
        color: DS.bg800
        border.color: DS.borderSubtle
        border.width: 0.5
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.icon
                size: 11
                weight: Font.Medium
                color: DS.neonGreen
            }
            DsText {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.text
                font: DS.sans(12, Font.Medium)
                color: DS.textSecondary
            }
        }
    }

    // The frame the three cards share.
    component Card: Rectangle {
        id: card
        default property alias content: cardBody.data
        property alias contentSpacing: cardBody.spacing
        property real padding: 16
        width: parent ? parent.width : implicitWidth
        implicitHeight: cardBody.implicitHeight + 2 * padding
        radius: 10
        color: DS.bg800
        border.width: 0.5
        border.color: DS.borderSubtle
        Column {
            id: cardBody
            x: card.padding
            y: card.padding
            width: card.width - 2 * card.padding
            spacing: 10
        }
    }

    component Badge: Rectangle {
        id: badge
        property string icon
        property int weight: Font.Normal
        width: 32
        height: 32
        radius: 16
        color: DS.alpha(DS.neonGreen, 0.15)
        Icon {
            anchors.centerIn: parent
            name: badge.icon
            size: 14
            weight: badge.weight
            color: DS.neonGreen
        }
    }

    component Titles: Column {
        property string title
        property string subtitle
        spacing: 2
        DsText {
            text: parent.title
            font: DS.sans(14, Font.DemiBold)
        }
        DsText {
            text: parent.subtitle
            font: DS.sans(11, Font.Normal)
            color: DS.textSecondary
        }
    }

    component ApiKeyCard: Card {
        id: keyCard
        required property OnboardingController onboarding
        property bool primary: true
        readonly property bool valid: onboarding.apiKeyValid
        padding: primary ? 16 : 12
        border.color: valid ? DS.alpha(DS.neonGreen, 0.2) : DS.borderSubtle
        contentSpacing: 8

        Row {
            visible: keyCard.primary
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "bolt.fill"
                size: 11
                color: DS.neonGreen
            }
            DsText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Quickest way: paste your Anthropic API key"
                font: DS.sans(13, Font.DemiBold)
            }
        }

        Row {
            width: parent.width
            spacing: 8
            TextField {
                id: keyField
                objectName: keyCard.primary ? "apiKeyField" : "optionalAPIKeyField"
                width: parent.width - (check.visible ? check.width + parent.spacing : 0)
                echoMode: TextInput.Password
                font: DS.monospaced(12, Font.Normal)
                padding: 10
                placeholderText: keyCard.onboarding.apiKeyPlaceholder
                text: keyCard.onboarding.apiKey
                onTextEdited: keyCard.onboarding.apiKey = text
                // Submitting the field does nothing: Return stays here instead of reaching the
                // page's green button.
                Keys.onReturnPressed: event => event.accepted = true
                Keys.onEnterPressed: event => event.accepted = true
                background: Rectangle {
                    radius: 6
                    color: DS.bg700
                    border.width: 0.5
                    border.color: keyCard.valid ? DS.alpha(DS.neonGreen, 0.3) : DS.borderSubtle
                }
            }
            Icon {
                id: check
                objectName: "apiKeyValidMark"
                anchors.verticalCenter: parent.verticalCenter
                visible: keyCard.valid
                name: "checkmark.circle.fill"
                size: 18
                color: DS.neonGreen
            }
        }

        // The console link.
        MouseArea {
            objectName: "apiKeyConsoleLink"
            implicitWidth: linkRow.implicitWidth
            implicitHeight: linkRow.implicitHeight
            cursorShape: Qt.PointingHandCursor
            onClicked: keyCard.onboarding.openAPIKeyConsole()
            Row {
                id: linkRow
                spacing: 4
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.up.right.square"
                    size: 9
                    color: DS.textTertiary
                }
                DsText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Get an API key from " + keyCard.onboarding.apiKeyConsoleHost
                    font: DS.sans(10, Font.Normal)
                    color: DS.textTertiary
                }
            }
        }
    }

    Item { width: 1; height: 40 }

    // The logo.
    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 170
        height: 170 + 28
        Rectangle {
            x: 20
            y: 20
            width: 130
            height: 130
            radius: 65
            color: DS.alpha(DS.neonGreen, 0.06)
        }
        Rectangle {
            width: 170
            height: 170
            radius: 85
            color: DS.alpha(DS.neonGreen, 0.03)
        }
        NeonGlow {
            x: (170 - width) / 2
            y: (170 - height) / 2
            color: DS.neonGreen
            radius: 20
            intensity: 0.5
            Icon {
                name: "shield.checkered"
                size: 44
                weight: Font.Light
                color: DS.neonGreen
            }
        }
    }

    DsText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Varnel"
        font: DS.sans(34, Font.Bold)
    }
    Item { width: 1; height: 4 }
    DsText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "AI-powered QA testing for iOS & Android apps"
        font: DS.sans(15, Font.Normal)
        color: DS.textSecondary
    }
    Item { width: 1; height: 28 }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20
        FeatureChip { icon: "text.bubble"; text: "Plain English tests" }
        FeatureChip { icon: "iphone"; text: "Simulator automation" }
        FeatureChip { icon: "brain.head.profile"; text: "AI-powered agent" }
    }
    Item { width: 1; height: 28 }

    // authSection
    Column {
        id: authSection
        objectName: "authSection"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(500, welcomeAuthStep.width - 80)
        spacing: 16

        Card {
            id: claudeReadyCard
            objectName: "claudeReadyCard"
            visible: welcomeAuthStep.onboarding.card === "claudeReady"
            border.color: DS.alpha(DS.neonGreen, 0.3)

            Row {
                spacing: 10
                Badge { icon: "checkmark"; weight: Font.Bold }
                Titles {
                    anchors.verticalCenter: parent.verticalCenter
                    title: "You're set \u2014 Claude Code is ready"
                    subtitle: "Varnel will run tests using your Claude Code CLI"
                }
            }
            Row {
                width: parent.width
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "terminal"
                    size: 9
                    color: DS.textTertiary
                }
                DsText {
                    objectName: "claudePath"
                    width: parent.width - 20
                    text: welcomeAuthStep.onboarding.detectedClaude || "claude"
                    font: DS.monospaced(10, Font.Normal)
                    color: DS.textTertiary
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
            }
        }

        Card {
            id: otherAIToolCard
            objectName: "otherAIToolCard"
            visible: welcomeAuthStep.onboarding.card === "otherTool"
            border.color: DS.alpha(DS.neonGreen, 0.3)

            Row {
                spacing: 10
                Badge { icon: welcomeAuthStep.onboarding.toolIcon }
                Titles {
                    anchors.verticalCenter: parent.verticalCenter
                    title: welcomeAuthStep.onboarding.toolName + " detected \u2014 you're set"
                    subtitle: welcomeAuthStep.onboarding.toolHasMCP ? "MCP integration ready"
                                                                    : "MCP integration will auto-install on first run"
                }
            }
        }

        ApiKeyCard {
            objectName: "apiKeyCard"
            visible: welcomeAuthStep.onboarding.card === "apiKey"
            onboarding: welcomeAuthStep.onboarding
            primary: true
        }

        Disclosure {
            objectName: "apiKeyOption"
            width: parent.width
            visible: welcomeAuthStep.onboarding.showsAPIKeyOption
            title: "Or use an Anthropic API key (optional)"
            icon: "key.fill"
            iconColor: DS.textTertiary
            titleColor: DS.textTertiary
            spacing: 12

            DsText {
                width: parent.width
                topPadding: 4
                text: "If you'd rather pay-per-test directly via Anthropic, paste an API key below. Varnel will use it instead of the Claude Code CLI."
                font: DS.sans(11, Font.Normal)
                color: DS.textTertiary
                wrapMode: Text.Wrap
            }
            ApiKeyCard {
                onboarding: welcomeAuthStep.onboarding
                primary: false
            }
        }

        Disclosure {
            objectName: "installerOption"
            width: parent.width
            visible: welcomeAuthStep.onboarding.showsInstallerOption
            title: "Or install Claude Code CLI (advanced)"
            icon: "terminal"
            iconColor: DS.textTertiary
            titleColor: DS.textTertiary

            GhostButton {
                id: installClaude
                objectName: "installClaudeButton"
                visible: !welcomeAuthStep.onboarding.isInstallingClaude
                color: DS.textSecondary
                text: "Install Claude Code"
                contentItem: IconLabel {
                    icon: "arrow.down.circle.fill"
                    iconWeight: Font.Normal
                    iconSize: 11
                    text: installClaude.text
                    font: installClaude.font
                    color: DS.textSecondary
                    spacing: 6
                }
                onClicked: welcomeAuthStep.onboarding.installClaude()
            }
            Row {
                objectName: "installProgress"
                visible: welcomeAuthStep.onboarding.isInstallingClaude
                spacing: 6
                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 12
                }
                DsText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: welcomeAuthStep.onboarding.installStateMessage
                    font: DS.caption
                    color: DS.textSecondary
                }
            }
            Row {
                objectName: "installFailure"
                width: parent.width
                visible: welcomeAuthStep.onboarding.installFailed
                spacing: 6
                Icon {
                    name: "exclamationmark.triangle.fill"
                    size: 11
                    color: DS.neonRed
                }
                DsText {
                    width: parent.width - 20
                    text: welcomeAuthStep.onboarding.installStateMessage
                    font: DS.caption
                    color: DS.neonRed
                    wrapMode: Text.Wrap
                }
            }
            SelectableText {
                objectName: "manualClaudeCommand"
                width: parent.width
                text: welcomeAuthStep.onboarding.manualClaudeInstallCommand
                font: DS.monospaced(10, Font.Normal)
                color: DS.textTertiary
            }
        }
    }

    Item { width: 1; height: 40 }
}
