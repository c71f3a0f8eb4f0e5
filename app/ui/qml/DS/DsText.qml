import QtQuick

// Every text of the design system: plain text only, since names and messages can come
// from the agent and must never be read as markup (no rich text, no remote images).
Text {
    textFormat: Text.PlainText
    color: DS.textPrimary
    font: DS.body
    renderType: Text.QtRendering
}
