import QtQuick
import QtQuick.Layouts
import Varnel.DS

// An API provider chosen by its radio mark, with its key field.
Rectangle {
    id: provider
    property string name
    property string icon
    property color accent: DS.neonGreen
    property string key
    property string placeholder
    // What keeps the key from where it belongs (empty when nothing does).
    property string notice
    property bool isSelected
    signal selected
    signal keyEdited(string key)
    Layout.fillWidth: true
    implicitHeight: providerColumn.implicitHeight + 20
    radius: 6
    color: isSelected ? DS.alpha(accent, 0.04) : DS.alpha(DS.bg700, 0.5)
    border.width: 0.5
    border.color: isSelected ? DS.alpha(accent, 0.2) : DS.borderSubtle
    ColumnLayout {
        id: providerColumn
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6
        RowLayout {
            spacing: 10
            Icon {
                objectName: "providerRadio"
                name: provider.isSelected ? "checkmark.circle.fill" : "circle"
                size: 14
                color: provider.isSelected ? provider.accent : DS.textGhost
                TapHandler { onTapped: provider.selected() }
            }
            Icon { name: provider.icon; size: 10; color: provider.accent }
            DsText { text: provider.name; font: DS.font(DS.body, 12, Font.DemiBold); color: DS.textPrimary }
            ActiveBadge { visible: provider.isSelected; accent: provider.accent }
            Item { Layout.fillWidth: true }
            CheckLabel { visible: provider.key.length > 0; text: "Key set" }
        }
        // Always shown and editable (a bare template field had no height: no box, no focus).
        TextField {
            objectName: "providerKeyField"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            text: provider.key
            placeholderText: provider.placeholder
            echoMode: TextInput.Password
            font: DS.monoSmall
            topPadding: 6
            bottomPadding: 6
            onTextEdited: provider.keyEdited(text)
        }
        ApiKeyNotice {
            objectName: "providerKeyNotice"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            text: provider.notice
        }
    }
}
