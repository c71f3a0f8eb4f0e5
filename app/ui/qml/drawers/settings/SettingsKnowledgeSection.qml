import QtQuick
import QtQuick.Layouts
import Varnel.Adapters
import Varnel.DS

// The Knowledge Base section: what the agent is taught, kept as it is typed.
ColumnLayout {
    id: section

    required property SettingsController drawer

    spacing: 6
    DsText { text: "Teach the agent — credentials, test data, app quirks"; font: DS.caption; color: DS.textTertiary }
    TextEditor {
        id: knowledge
        objectName: "knowledgeEditor"
        Layout.fillWidth: true
        implicitHeight: Math.max(80, Math.min(160, textArea.implicitHeight + 2))
        font: DS.mono
        text: section.drawer.knowledgeBase
        onTextChanged: section.drawer.knowledgeBase = text
    }
}
