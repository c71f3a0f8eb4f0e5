import QtQuick
import Varnel.Adapters
import Varnel.DS

// The Anthropic API key: the field (its text kept by the onboarding), a check once the key
// looks valid, the line telling a key the secret store could not save (as the settings' key
// fields do) and the console link. The primary card, shown when no agent was found, also
// carries the "Quickest way" line; the optional one sits in a disclosure.
OnboardingCard {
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
            font: DS.font(DS.body, 13, Font.DemiBold)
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
            font: DS.font(DS.mono, 12, Font.Normal)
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

    ApiKeyNotice {
        objectName: keyCard.primary ? "apiKeyNotice" : "optionalAPIKeyNotice"
        width: parent.width
        text: keyCard.onboarding.apiKeyStoreFailure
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
                font: DS.font(DS.body, 10, Font.Normal)
                color: DS.textTertiary
            }
        }
    }
}
