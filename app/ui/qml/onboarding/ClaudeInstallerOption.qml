import QtQuick
import Varnel.Adapters
import Varnel.DS
import Varnel.Feed

// "Or install Claude Code CLI (advanced)": the install button, its progress or failure, and
// the command to run by hand.
Disclosure {
    id: installer
    objectName: "installerOption"

    required property OnboardingController onboarding

    title: "Or install Claude Code CLI (advanced)"
    icon: "terminal"
    iconColor: DS.textTertiary
    titleColor: DS.textTertiary

    GhostButton {
        id: installClaude
        objectName: "installClaudeButton"
        visible: !installer.onboarding.isInstallingClaude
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
        onClicked: installer.onboarding.installClaude()
    }
    Row {
        objectName: "installProgress"
        visible: installer.onboarding.isInstallingClaude
        spacing: 6
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 12
        }
        DsText {
            anchors.verticalCenter: parent.verticalCenter
            text: installer.onboarding.installStateMessage
            font: DS.caption
            color: DS.textSecondary
        }
    }
    Row {
        objectName: "installFailure"
        width: parent.width
        visible: installer.onboarding.installFailed
        spacing: 6
        Icon {
            name: "exclamationmark.triangle.fill"
            size: 11
            color: DS.neonRed
        }
        DsText {
            width: parent.width - 20
            text: installer.onboarding.installStateMessage
            font: DS.caption
            color: DS.neonRed
            wrapMode: Text.Wrap
        }
    }
    SelectableText {
        objectName: "manualClaudeCommand"
        width: parent.width
        text: installer.onboarding.manualClaudeInstallCommand
        font: DS.font(DS.mono, 10, Font.Normal)
        color: DS.textTertiary
    }
}
