import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The About section: the version, analytics, sounds, feedback, the website and the reset.
ColumnLayout {
    id: section

    required property SettingsController drawer

    spacing: 8
    RowLayout {
        DsText { text: "Varnel"; font: DS.font(DS.body, 14, Font.Bold); color: DS.textPrimary }
        Item { Layout.fillWidth: true }
        DsText { objectName: "versionText"; text: section.drawer.versionText; font: DS.monoSmall; color: DS.textTertiary }
    }
    ColumnLayout {
        spacing: 6
        RowLayout {
            DsText { text: "Usage Analytics"; font: DS.font(DS.body, 12); color: DS.textSecondary }
            Item { Layout.fillWidth: true }
            Toggle {
                objectName: "analyticsToggle"
                checked: section.drawer.analyticsEnabled
                onToggled: section.drawer.analyticsEnabled = checked
            }
        }
        DsText {
            Layout.fillWidth: true
            text: "We never collect your test plans, code, prompts, screenshots, API keys, file paths, or any personal data. Only anonymous usage counts (app launches, pass/fail totals, error types) and app version."
            font: DS.font(DS.body, 10)
            color: DS.textTertiary
            wrapMode: Text.Wrap
        }
    }
    RowLayout {
        DsText { text: "Sound Effects"; font: DS.font(DS.body, 12); color: DS.textSecondary }
        Item { Layout.fillWidth: true }
        Toggle {
            objectName: "soundToggle"
            checked: section.drawer.soundOn
            onToggled: section.drawer.soundOn = checked
        }
    }
    GlowButton {
        id: sendFeedback
        objectName: "sendFeedback"
        enabled: section.drawer.canSendFeedback
        text: "Send Feedback"
        onClicked: section.drawer.showFeedbackSheet = true
        contentItem: Row {
            spacing: 6
            Icon { name: "bubble.left.and.text.bubble.right"; size: 11; color: DS.bg950; anchors.verticalCenter: parent.verticalCenter }
            DsText { text: sendFeedback.text; font: DS.font(DS.body, 12, Font.Medium); color: DS.bg950 }
        }
    }
    DsText {
        objectName: "feedbackUnavailable"
        Layout.fillWidth: true
        visible: !section.drawer.canSendFeedback
        text: section.drawer.feedbackUnavailableReason
        font: DS.font(DS.body, 10)
        color: DS.textTertiary
        wrapMode: Text.Wrap
    }
    RowLayout {
        spacing: 12
        GhostButton {
            objectName: "websiteButton"
            text: "Website"
            color: DS.textSecondary
            onClicked: section.drawer.openWebsite()
        }
        GhostButton {
            objectName: "resetButton"
            text: "Reset All Settings"
            color: DS.neonRed
            onClicked: section.drawer.resetAllSettings()
        }
    }
}
