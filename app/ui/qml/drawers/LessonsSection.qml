import QtQuick
import QtQuick.Controls.Basic as Basic
import Varnel.Adapters
import Varnel.DS

// What the agent learned about the chosen app, and its suggestions to remove or reword a
// lesson; one button per row accepts, rejects or deletes. Each action names its row's
// position and text, so a list that changed under the click is left alone.
Basic.ScrollView {
    id: section
    objectName: "lessonsSection"

    required property ContextController context

    contentWidth: availableWidth
    Basic.ScrollBar.vertical.policy: Basic.ScrollBar.AlwaysOn

    component SuggestionRow: GlassCard {
        id: row
        property string upper
        property string lower
        property color upperColor: DS.textSecondary
        property font lowerFont: DS.font(DS.body, 9, Font.Normal)
        property color lowerColor: DS.textTertiary
        property color blockColor
        signal accepted
        signal rejected
        width: parent ? parent.width - 2 : 0
        x: 1
        cornerRadius: 6
        padding: 8
        borderColor: DS.alpha(blockColor, 0.2)
        Row {
            width: parent.width
            spacing: 6
            Column {
                width: parent.width - acceptButton.width - rejectButton.width - 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                DsText {
                    width: parent.width
                    text: row.upper
                    font: DS.font(DS.caption, 11, Font.Normal, { strikeout: true })
                    color: row.upperColor
                    wrapMode: Text.Wrap
                }
                DsText {
                    width: parent.width
                    text: row.lower
                    font: row.lowerFont
                    color: row.lowerColor
                    wrapMode: Text.Wrap
                }
            }
            IconButton {
                id: acceptButton
                objectName: "acceptButton"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "checkmark"
                iconSize: 9
                iconWeight: Font.Bold
                iconColor: DS.neonGreen
                tileColor: "transparent"
                tileSize: 20
                onClicked: row.accepted()
            }
            IconButton {
                id: rejectButton
                objectName: "rejectButton"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "xmark"
                iconSize: 9
                iconWeight: Font.Bold
                iconColor: DS.textTertiary
                tileColor: "transparent"
                tileSize: 20
                onClicked: row.rejected()
            }
        }
    }

    component BlockHeading: Row {
        property string icon
        property string title
        property color tint
        spacing: 4
        Icon { anchors.verticalCenter: parent.verticalCenter; name: parent.icon; size: 10; color: parent.tint }
        DsText { text: parent.title; font: DS.font(DS.body, 10, Font.DemiBold); color: parent.tint }
    }

    Column {
        width: section.availableWidth
        spacing: 8

        Column {
            objectName: "removalBlock"
            visible: section.context.pendingRemovals.length > 0
            x: 16
            width: parent.width - 32
            topPadding: 12
            spacing: 4
            BlockHeading { icon: "sparkles"; title: "Agent suggests removing"; tint: DS.neonPurple }
            Repeater {
                model: section.context.pendingRemovals
                SuggestionRow {
                    required property var modelData
                    required property int index
                    objectName: "removalRow" + index
                    upper: modelData.lesson
                    lower: modelData.reason
                    blockColor: DS.neonPurple
                    onAccepted: section.context.approveRemoval(index, modelData.lesson)
                    onRejected: section.context.dismissRemoval(index, modelData.lesson)
                }
            }
        }

        Column {
            objectName: "replacementBlock"
            visible: section.context.pendingReplacements.length > 0
            x: 16
            width: parent.width - 32
            spacing: 4
            BlockHeading { icon: "arrow.triangle.2.circlepath"; title: "Agent suggests updating"; tint: DS.neonBlue }
            Repeater {
                model: section.context.pendingReplacements
                SuggestionRow {
                    required property var modelData
                    required property int index
                    objectName: "replacementRow" + index
                    upper: modelData.oldText
                    upperColor: DS.textTertiary
                    lower: modelData.newText
                    lowerFont: DS.caption
                    lowerColor: DS.neonGreen
                    blockColor: DS.neonBlue
                    onAccepted: section.context.approveReplacement(index, modelData.oldText, modelData.newText)
                    onRejected: section.context.dismissReplacement(index, modelData.oldText, modelData.newText)
                }
            }
        }

        // Pending rewordings alone do not hide the empty state.
        Column {
            id: emptyState
            objectName: "lessonsEmpty"
            visible: section.context.lessons.length === 0 && section.context.pendingRemovals.length === 0
            width: parent.width
            topPadding: 24
            bottomPadding: 24
            spacing: 8
            NeonGlow {
                anchors.horizontalCenter: parent.horizontalCenter
                color: DS.neonAmber
                radius: 10
                intensity: 0.15
                Icon { name: "lightbulb"; size: 24; weight: Font.Light; color: DS.textTertiary }
            }
            DsText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "No lessons yet.\nRun tests \u2014 the agent learns from its mistakes."
                font: DS.caption
                color: DS.textTertiary
            }
        }

        Column {
            objectName: "lessonList"
            visible: !emptyState.visible
            x: 16
            width: parent.width - 32
            topPadding: 16
            bottomPadding: 16
            spacing: 4
            Repeater {
                model: section.context.lessons
                GlassCard {
                    id: lessonRow
                    required property string modelData
                    required property int index
                    objectName: "lessonRow" + index
                    width: parent.width - 2
                    x: 1
                    cornerRadius: 6
                    padding: 8
                    Row {
                        width: parent.width
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "lightbulb.min"
                            size: 9
                            color: DS.alpha(DS.neonAmber, 0.7)
                        }
                        DsText {
                            width: parent.width - 9 - deleteButton.width - 12
                            anchors.verticalCenter: parent.verticalCenter
                            text: lessonRow.modelData
                            font: DS.caption
                            color: DS.textSecondary
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                        }
                        IconButton {
                            id: deleteButton
                            objectName: "deleteLessonButton"
                            anchors.verticalCenter: parent.verticalCenter
                            iconName: "xmark"
                            iconSize: 8
                            iconWeight: Font.Medium
                            iconColor: DS.textTertiary
                            tileColor: "transparent"
                            tileSize: 20
                            onClicked: section.context.removeLesson(lessonRow.index, lessonRow.modelData)
                        }
                    }
                }
            }
        }
    }
}
