import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel.Adapters
import Varnel.DS

// The settings drawer's content: five collapsible sections, at most one open. Each showing
// detects the AI tools and checks the MCP servers again; the rules live in the controller.
Rectangle {
    id: view

    required property SettingsController drawer
    required property FeedbackController feedback
    // The General section's "Open System Status".
    signal systemStatusRequested
    property string initialSection: ""

    color: DS.bg900
    Component.onCompleted: drawer.appear(initialSection)
    Component.onDestruction: drawer.disappear()

    // ---- the drawer ----

    Flickable {
        id: scroller
        objectName: "settingsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: stack.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: stack
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 10

            Repeater {
                model: view.drawer.sections

                Rectangle {
                    id: card
                    required property var modelData
                    readonly property bool expanded: view.drawer.expandedSection === modelData.id
                    objectName: "section_" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: cardColumn.implicitHeight
                    radius: 10
                    color: DS.alpha(DS.bg800, 0.5)
                    border.width: 0.5
                    border.color: expanded ? DS.alpha(DS.neonGreen, 0.1) : DS.borderSubtle
                    clip: true

                    ColumnLayout {
                        id: cardColumn
                        width: parent.width
                        spacing: 0

                        T.Button {
                            implicitWidth: implicitContentWidth + leftPadding + rightPadding
                            implicitHeight: implicitContentHeight + topPadding + bottomPadding
                            objectName: "header_" + card.modelData.id
                            Layout.fillWidth: true
                            leftPadding: 12
                            rightPadding: 12
                            topPadding: 10
                            bottomPadding: 10
                            onClicked: view.drawer.toggleSection(card.modelData.id)
                            background: Item {}
                            contentItem: RowLayout {
                                spacing: 8
                                Icon {
                                    Layout.preferredWidth: 18
                                    name: card.modelData.icon
                                    size: 11
                                    weight: Font.Medium
                                    color: card.expanded ? DS.neonGreen : DS.textTertiary
                                }
                                DsText {
                                    text: card.modelData.title
                                    font: DS.font(DS.body, 13, Font.Medium)
                                    color: card.expanded ? DS.textPrimary : DS.textSecondary
                                }
                                Item { Layout.fillWidth: true }
                                Icon {
                                    name: card.expanded ? "chevron.down" : "chevron.right"
                                    size: 9
                                    weight: Font.Bold
                                    color: DS.textGhost
                                }
                            }
                        }

                        Loader {
                            objectName: "content_" + card.modelData.id
                            Layout.fillWidth: true
                            Layout.leftMargin: 12
                            Layout.rightMargin: 12
                            Layout.bottomMargin: 12
                            active: card.expanded
                            visible: active
                            opacity: active ? 1 : 0
                            Behavior on opacity { DsAnimation { motion: DS.quick } }
                            sourceComponent: card.modelData.id === "ai_provider" ? aiSection
                                           : card.modelData.id === "general" ? generalSection
                                           : card.modelData.id === "knowledge" ? knowledgeSection
                                           : card.modelData.id === "integrations" ? integrationsSection
                                           : card.modelData.id === "about" ? aboutSection : null
                        }
                    }
                }
            }
        }
    }

    // ---- the sections ----

    Component {
        id: aiSection
        SettingsAISection { drawer: view.drawer }
    }
    Component {
        id: generalSection
        SettingsGeneralSection {
            drawer: view.drawer
            onSystemStatusRequested: view.systemStatusRequested()
        }
    }
    Component {
        id: knowledgeSection
        SettingsKnowledgeSection { drawer: view.drawer }
    }
    Component {
        id: integrationsSection
        SettingsIntegrationsSection { drawer: view.drawer }
    }
    Component {
        id: aboutSection
        SettingsAboutSection { drawer: view.drawer }
    }

    FilePanel {
        id: folderPanel
        mode: FilePanel.OpenFolder
        title: "Select your iOS project"
        onPicked: (path) => view.drawer.folderPanelClosed(path)
        onCancelled: view.drawer.folderPanelClosed("")
    }
    Connections {
        target: view.drawer
        function onFolderRequested() { folderPanel.open() }
    }

    FeedbackSheet {
        objectName: "drawerFeedbackSheet"
        feedback: view.feedback
        isPresented: view.drawer.showFeedbackSheet
        onDismissed: view.drawer.showFeedbackSheet = false
    }
}
