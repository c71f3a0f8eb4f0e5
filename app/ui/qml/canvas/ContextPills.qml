import QtQuick
import Varnel.Adapters
import Varnel.DS

// The two context pills: "Knowledge" lit with a dot while the chosen app has a knowledge
// base, "Lessons" lit with a count while the agent has learned something. Each toggles its
// drawer.
Row {
    id: pills
    objectName: "contextPills"

    required property CanvasController canvas
    required property TopBarController bar

    spacing: 4

    component ContextPill: PlainButton {
        id: pill
        property string iconName
        property string title
        property color accent
        property bool isActive: false
        default property alias mark: markHolder.data
        implicitWidth: pillRow.implicitWidth + 16
        implicitHeight: pillRow.implicitHeight + 8
        focusRadius: height / 2
        pointingHand: true
        background: Rectangle {
            radius: 20
            color: pill.isActive ? DS.alpha(pill.accent, 0.1) : DS.bg700
            border.width: 0.5
            border.color: pill.isActive ? DS.alpha(pill.accent, 0.2) : DS.borderSubtle
        }
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 3
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: pill.iconName
                size: 8
                color: pill.isActive ? pill.accent : DS.textTertiary
            }
            DsText {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.title
                font: DS.font(DS.body, 9, Font.Medium)
                color: pill.isActive ? pill.accent : DS.textTertiary
            }
            Item {
                id: markHolder
                anchors.verticalCenter: parent.verticalCenter
                visible: pill.isActive
                implicitWidth: visible && children.length > 0 ? children[0].implicitWidth : 0
                implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
                width: implicitWidth
                height: implicitHeight
            }
        }
    }

    ContextPill {
        objectName: "knowledgePill"
        iconName: "brain"
        title: "Knowledge"
        accent: DS.neonPurple
        isActive: pills.bar.knowledgeActive
        onClicked: pills.bar.toggleKnowledge()
        Rectangle {
            objectName: "knowledgeDot"
            implicitWidth: 4
            implicitHeight: 4
            radius: 2
            color: DS.neonGreen
        }
    }

    ContextPill {
        objectName: "lessonsPill"
        iconName: "lightbulb"
        title: "Lessons"
        accent: DS.neonAmber
        isActive: pills.bar.lessonCount > 0
        onClicked: pills.bar.toggleLessons()
        Rectangle {
            objectName: "lessonsBadge"
            implicitWidth: countText.implicitWidth + 8
            implicitHeight: countText.implicitHeight + 2
            radius: 3
            color: DS.neonAmber
            DsText {
                id: countText
                objectName: "lessonsCount"
                anchors.centerIn: parent
                text: String(pills.bar.lessonCount)
                font: DS.font(DS.mono, 7, Font.Bold)
                color: DS.bg950
            }
        }
    }
}
