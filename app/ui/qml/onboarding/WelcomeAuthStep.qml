import QtQuick
import Varnel.Adapters
import Varnel.DS

// The AI page: the logo, the name and tagline, three feature chips and the AI-setup block
// with its one card (Claude Code ready, another tool found, or the API key) and the two
// optional sections (an API key beside a found agent, the Claude Code install).
Column {
    id: welcomeAuthStep

    required property OnboardingController onboarding

    objectName: "welcomeAuthStep"
    spacing: 0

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
        font: DS.font(DS.body, 34, Font.Bold)
    }
    Item { width: 1; height: 4 }
    DsText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "AI-powered QA testing for iOS & Android apps"
        font: DS.font(DS.body, 15, Font.Normal)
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

        OnboardingCard {
            id: claudeReadyCard
            objectName: "claudeReadyCard"
            visible: welcomeAuthStep.onboarding.card === "claudeReady"
            border.color: DS.alpha(DS.neonGreen, 0.3)

            Row {
                spacing: 10
                RoundBadge { icon: "checkmark"; weight: Font.Bold }
                CardTitles {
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
                    font: DS.font(DS.mono, 10, Font.Normal)
                    color: DS.textTertiary
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
            }
        }

        OnboardingCard {
            id: otherAIToolCard
            objectName: "otherAIToolCard"
            visible: welcomeAuthStep.onboarding.card === "otherTool"
            border.color: DS.alpha(DS.neonGreen, 0.3)

            Row {
                spacing: 10
                RoundBadge { icon: welcomeAuthStep.onboarding.toolIcon }
                CardTitles {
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
                font: DS.font(DS.body, 11, Font.Normal)
                color: DS.textTertiary
                wrapMode: Text.Wrap
            }
            ApiKeyCard {
                onboarding: welcomeAuthStep.onboarding
                primary: false
            }
        }

        ClaudeInstallerOption {
            width: parent.width
            visible: welcomeAuthStep.onboarding.showsInstallerOption
            onboarding: welcomeAuthStep.onboarding
        }
    }

    Item { width: 1; height: 40 }
}
