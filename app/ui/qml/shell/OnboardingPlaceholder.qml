import QtQuick
import Varnel.DS

// Stands in for the first-run onboarding until it is built: "Finish" completes it.
GridBackground {
    id: onboarding

    required property var settings

    GlassCard {
        anchors.centerIn: parent
        width: 420

        Column {
            width: parent.width
            spacing: 16

            DsText {
                text: "Welcome to Varnel"
                font: DS.sans(22, Font.Bold)
            }
            DsText {
                width: parent.width
                text: "AI-driven testing for your mobile apps. Finish to open the canvas."
                color: DS.textSecondary
                wrapMode: Text.Wrap
            }
            GlowButton {
                id: finish
                objectName: "finishOnboarding"
                text: "Finish"
                focus: true
                onClicked: onboarding.settings.hasCompletedOnboarding = true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }

    Component.onCompleted: finish.forceActiveFocus()
}
