import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The knowledge base of the chosen app: free text handed to every test. Each edit is
// stored at once; the state line says whether the agent gets it. Shown, its editor has the keys.
FocusScope {
    id: section
    objectName: "knowledgeBaseSection"
    // The focused item of the loader that shows it, so the drawer's keys reach the editor.
    focus: true

    required property ContextController context

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        DsText {
            Layout.fillWidth: true
            text: "Teach the agent \u2014 credentials, test data, app quirks. Injected into every test."
            font: DS.caption
            color: DS.textTertiary
            wrapMode: Text.Wrap
        }

        TextEditor {
            id: editor
            objectName: "knowledgeEditor"
            Layout.fillWidth: true
            Layout.fillHeight: true
            font: DS.monoSmall
            text: section.context.knowledgeBase
            textArea.focus: true
        }
        Connections {
            target: editor.textArea
            function onTextChanged() {
                if (editor.text !== section.context.knowledgeBase)
                    section.context.knowledgeBase = editor.text
            }
        }

        Row {
            objectName: "knowledgeActiveBadge"
            visible: section.context.knowledgeBase.length > 0
            spacing: 6
            StatusOrb {
                anchors.verticalCenter: parent.verticalCenter
                color: DS.neonGreen
                size: 6
            }
            DsText {
                text: "Active \u2014 injected into every test"
                font: DS.captionSmall
                color: DS.neonGreen
            }
        }
        DsText {
            objectName: "knowledgeExample"
            visible: section.context.knowledgeBase.length === 0
            Layout.fillWidth: true
            text: "e.g. Login: qa@example.com / word947 \u2022 Card: 4111... \u2022 OTP: 1234"
            font: DS.font(DS.body, 9, Font.Normal)
            color: DS.textGhost
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
