import QtQuick
import QtQuick.Layouts
import Varnel.DS
import Varnel.Feed

// The agent's final report: a green card headed "Test Report" that starts open, folds
// away on its header and copies its whole text.
Item {
    id: row
    objectName: "finalReportRow"
    readonly property bool expanded: model.expanded
    readonly property bool hasDetail: model.hasDetail
    readonly property var detail: model.detail
    signal toggle()
    signal copy(string text)

    implicitHeight: card.implicitHeight + 8

    NeonGlow {
        anchors.fill: card
        color: DS.neonGreen
        radius: 10
        intensity: 0.05
        Rectangle {
            width: card.width
            height: card.height
            radius: 14
            color: "transparent"
        }
    }

    Rectangle {
        id: card
        y: 8
        width: parent.width
        implicitHeight: layout.implicitHeight + 32
        radius: 14
        color: DS.alpha(DS.neonGreen, 0.03)
        border.width: 0.5
        border.color: DS.alpha(DS.neonGreen, 0.12)

        ColumnLayout {
            id: layout
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10

            Item {
                objectName: "finalReportHeader"
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.toggle()
                }
                RowLayout {
                    id: header
                    width: parent.width
                    spacing: 10
                    Rectangle {
                        implicitWidth: 32
                        implicitHeight: 32
                        radius: 16
                        color: DS.accentDim
                        NeonGlow {
                            anchors.centerIn: parent
                            color: DS.neonGreen
                            radius: 6
                            intensity: 0.3
                            Icon { name: "checkmark.seal.fill"; size: 16; weight: Font.DemiBold; color: DS.neonGreen }
                        }
                    }
                    DsText { text: "Test Report"; font: DS.font(DS.body, 16, Font.Bold) }
                    Item { Layout.fillWidth: true }
                    Rectangle {
                        objectName: "copyReportButton"
                        implicitWidth: copyLabel.implicitWidth + 16
                        implicitHeight: copyLabel.implicitHeight + 8
                        radius: 6
                        color: DS.bg700
                        RowLayout {
                            id: copyLabel
                            anchors.centerIn: parent
                            spacing: 4
                            Icon { name: "doc.on.doc"; size: 9; color: DS.textSecondary }
                            DsText { text: "Copy"; font: DS.font(DS.body, 10, Font.Medium); color: DS.textSecondary }
                        }
                        // Takes its own clicks, so copying does not fold the card.
                        MouseArea {
                            objectName: "copyReportArea"
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: if (row.detail !== undefined) row.copy(row.detail)
                        }
                    }
                    Icon {
                        name: row.expanded ? "chevron.down" : "chevron.right"
                        size: 9
                        weight: Font.Bold
                        color: DS.textTertiary
                    }
                }
            }

            MarkdownReportView {
                objectName: "reportBody"
                visible: row.expanded && row.hasDetail
                lines: row.expanded && row.hasDetail ? model.reportLines : []
                Layout.fillWidth: true
            }
        }
    }
}
