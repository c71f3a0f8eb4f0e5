import QtQuick
import QtQuick.Layouts
import Varnel.DS
import Varnel.Feed

// The report line by line, as the core classified it. Styled lines show only the core's
// escaped output; everything else is plain text. Each line can be selected and copied.
ColumnLayout {
    id: view
    property var lines: []

    spacing: 4

    Repeater {
        model: view.lines
        Loader {
            required property var modelData
            Layout.fillWidth: true
            Layout.topMargin: modelData.kind === "heading" ? 8 : modelData.kind === "subheading" ? 6
                            : modelData.kind === "divider" ? 4 : modelData.kind === "quote" ? 2 : 0
            Layout.bottomMargin: modelData.kind === "heading" ? 2 : modelData.kind === "subheading" ? 1
                               : modelData.kind === "divider" ? 4 : modelData.kind === "quote" ? 2 : 0
            sourceComponent: modelData.kind === "blank" ? blank
                           : modelData.kind === "divider" ? divider
                           : modelData.kind === "quote" ? quote : textLine
            property var line: modelData
        }
    }

    Component {
        id: blank
        Item { implicitHeight: 6 }
    }
    Component {
        id: divider
        Rectangle { implicitHeight: 0.5; color: DS.borderSubtle }
    }
    Component {
        id: textLine
        SelectableText {
            objectName: "reportLine"
            readonly property bool styled: line.kind === "body"
            textFormat: styled ? TextEdit.RichText : TextEdit.PlainText
            text: line.text
            font: DS.font(line.kind === "tableRow" ? DS.mono : DS.body,
                          line.kind === "heading" ? 15 : line.kind === "subheading" ? 13
                          : line.kind === "tableRow" ? 11 : 12,
                          line.kind === "heading" ? Font.Bold : line.kind === "subheading" ? Font.DemiBold : Font.Normal)
            color: DS.alpha(DS.color(line.color), line.opacity)
            // Rich text here is the core's escaped output: links are already plain labels.
            onLinkActivated: {}
        }
    }
    Component {
        id: quote
        RowLayout {
            spacing: 6
            Rectangle {
                implicitWidth: 3
                Layout.fillHeight: true
                radius: 1
                color: DS.alpha(DS.neonGreen, 0.4)
            }
            SelectableText {
                objectName: "reportLine"
                textFormat: TextEdit.RichText
                text: line.text
                font: DS.font(DS.body, 11)
                color: DS.textSecondary
                Layout.fillWidth: true
            }
        }
    }
}
