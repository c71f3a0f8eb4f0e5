import QtQuick

// The panel that slides in over the window from its trailing edge, over a dimmed
// backdrop. Place it above the host's content, filling the area it may cover, and bind
// the host's flag to `isOpen` both ways (`property alias showLibrary: drawer.isOpen`):
// the backdrop, the close button and Escape set it to false. The content is loaded only
// while the drawer is open, so whatever it starts stops when the drawer closes; the panel
// itself is built when the drawer first opens. While open, the panel has the keys, and gives
// them to its content's root: a content that wants them in a field of its own is a FocusScope
// whose field has `focus: true`.
Item {
    id: root

    property bool isOpen: false
    property string title
    property string icon
    property Component content
    readonly property Item contentItem: chrome.item ? chrome.item.contentItem : null
    readonly property alias panel: panel

    readonly property real panelWidth: 380
    // 0 closed, 1 open; every change of isOpen is animated with DS.drawerSlide.
    property real openness: isOpen ? 1 : 0
    Behavior on openness { DsAnimation { motion: DS.drawerSlide } }

    readonly property bool shown: isOpen || openness > 0

    function close() {
        isOpen = false
    }

    // Keyboard focus moves into the panel while open and back where it was after.
    property Item focusBeforeOpening: null
    onIsOpenChanged: {
        if (isOpen) {
            focusBeforeOpening = root.Window.activeFocusItem
            panel.forceActiveFocus()
        } else if (focusBeforeOpening) {
            focusBeforeOpening.forceActiveFocus()
            focusBeforeOpening = null
        }
    }

    visible: shown

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: "black"
        opacity: 0.4 * root.openness

        MouseArea {
            anchors.fill: parent
            enabled: root.isOpen
            onClicked: root.close()
        }
    }

    FocusScope {
        id: panel
        z: 1
        width: root.panelWidth
        height: root.height
        x: root.width - root.panelWidth * root.openness

        Keys.onEscapePressed: root.close()

        // Swallows clicks in the panel, so they never reach the backdrop.
        MouseArea {
            anchors.fill: parent
        }

        // The panel's look and its content: built the first time the drawer opens, then kept,
        // so a window with drawers it has not opened pays nothing for them. The keys the panel
        // takes go on to the content, and within it to the item it gives focus (its first field).
        BuiltOnFirstUse {
            id: chrome
            anchors.fill: parent
            focus: true
            wanted: root.shown
            sourceComponent: Component {
                FocusScope {
                    id: shaped
                    focus: true
                    readonly property alias contentItem: body.item
                    layer.enabled: true
                    // Sampled smoothly: the panel slides between pixels.
                    layer.smooth: true
                    // Rounded on the left; the right edge meets the window's.
                    layer.effect: RoundedCut {
                        radius: 14
                        rightOverhang: 14
                    }

                    Rectangle {
                        anchors.fill: parent
                        color: DS.bg900
                    }

                    Column {
                        anchors.fill: parent
                        spacing: 0

                        Rectangle {
                            id: header
                            width: parent.width
                            height: headerRow.implicitHeight + 24
                            color: DS.bg800

                            Row {
                                id: headerRow
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.margins: 16
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 8

                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: root.icon
                                    size: 14
                                    weight: Font.DemiBold
                                    color: DS.neonGreen
                                }

                                DsText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: headerRow.width - x - closeButton.width - headerRow.spacing
                                    text: root.title
                                    font: DS.titleMedium
                                    color: DS.textPrimary
                                    elide: Text.ElideRight
                                }

                                IconButton {
                                    id: closeButton
                                    objectName: "closeButton"
                                    anchors.verticalCenter: parent.verticalCenter
                                    iconName: "xmark"
                                    iconSize: 12
                                    iconWeight: Font.DemiBold
                                    iconColor: DS.textTertiary
                                    onClicked: root.close()
                                }
                            }
                        }

                        Rectangle {
                            width: parent.width
                            height: 1
                            color: DS.borderSubtle
                        }

                        Loader {
                            id: body
                            width: parent.width
                            height: parent.height - header.height - 1
                            clip: true
                            active: root.shown
                            focus: true
                            sourceComponent: root.content
                            onLoaded: item.focus = true
                        }
                    }
                }
            }
        }
    }

    // The panel's shadow (black at 0.5, blur 30, thrown 10 points away from the window's
    // edge); blurred once and moved with the panel. The shape stays put: only the shadow
    // moves, so sliding blurs nothing again.
    BuiltOnFirstUse {
        wanted: root.shown
        sourceComponent: Component {
            Item {
                Rectangle {
                    id: shadowShape
                    width: panel.width
                    height: panel.height
                    radius: 14
                    color: "black"
                    visible: false
                }

                BlurredShadow {
                    x: panel.x
                    width: panel.width
                    height: panel.height
                    source: shadowShape
                    horizontalOffset: -10
                    radius: 50
                    color: Qt.rgba(0, 0, 0, 0.5)
                }
            }
        }
    }
}
