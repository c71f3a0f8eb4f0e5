import QtQuick
import Varnel.Adapters
import Varnel.DS

// The AI tool chip: the provider's symbol, the chosen tool's name and a chevron; its menu
// lists the tools found on this machine (Claude Code with its models), then "Settings...".
PlainButton {
    id: chip
    objectName: "aiToolChip"

    required property CanvasController canvas
    required property TopBarController bar
    readonly property alias menu: toolMenu

    implicitWidth: chipRow.implicitWidth + 20
    implicitHeight: chipRow.implicitHeight + 10
    focusRadius: height / 2
    pointingHand: true
    onClicked: toolMenu.popup(chip, 0, chip.height + 4)
    background: Rectangle {
        radius: 20
        color: DS.bg700
        border.width: 0.5
        border.color: DS.borderHover
    }

    Row {
        id: chipRow
        anchors.centerIn: parent
        spacing: 4
        Icon {
            objectName: "providerIcon"
            anchors.verticalCenter: parent.verticalCenter
            name: chip.bar.providerIcon
            size: 9
            color: DS.textPrimary
        }
        DsText {
            objectName: "toolName"
            text: chip.bar.toolName
            font: DS.font(DS.body, 10, Font.DemiBold)
            color: DS.textPrimary
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            size: 7
            weight: Font.Bold
            color: DS.textPrimary
        }
    }

    Component {
        id: toolItem
        MenuItem {
            property string toolId
            objectName: "toolItem-" + toolId
            checkIconName: "checkmark.circle.fill"
            onTriggered: chip.bar.chooseTool(toolId)
        }
    }
    Component {
        id: modelItem
        MenuItem {
            property string toolId
            property int modelIndex
            objectName: "modelItem-" + modelIndex
            onTriggered: chip.bar.chooseModel(toolId, modelIndex)
        }
    }
    Component {
        id: modelMenu
        Menu {
            property string toolIcon
            property bool chosen
        }
    }

    // The tools' entries come before the divider; they are made again whenever the list or
    // the choice changes.
    property var madeEntries: []
    function rebuildEntries() {
        const entries = chip.bar.toolEntries
        for (const made of madeEntries) {
            if (made.isMenu) toolMenu.removeMenu(made.object)
            else toolMenu.removeItem(made.object)
            made.object.destroy()
        }
        const made = []
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i]
            if (entry.models.length > 0) {
                const sub = modelMenu.createObject(null, {title: entry.name, toolIcon: entry.icon, chosen: entry.isChecked})
                for (let m = 0; m < entry.models.length; ++m)
                    sub.addItem(modelItem.createObject(null, {text: entry.models[m].title, checked: entry.models[m].isChecked,
                                                              toolId: entry.id, modelIndex: m}))
                toolMenu.insertMenu(i, sub)
                made.push({isMenu: true, object: sub})
            } else {
                const item = toolItem.createObject(null, {text: entry.name, iconName: entry.icon, checked: entry.isChecked,
                                                          toolId: entry.id})
                toolMenu.insertItem(i, item)
                made.push({isMenu: false, object: item})
            }
        }
        madeEntries = made
    }
    Connections {
        target: chip.bar
        function onToolEntriesChanged() { chip.rebuildEntries() }
    }
    Component.onCompleted: rebuildEntries()

    Menu {
        id: toolMenu
        objectName: "aiToolMenu"
        // A sub-menu's own row: the tool's symbol, its name and the green mark when chosen.
        delegate: MenuItem {
            iconName: subMenu && subMenu.toolIcon !== undefined ? subMenu.toolIcon : ""
            checked: subMenu && subMenu.chosen === true
            checkIconName: "checkmark.circle.fill"
        }

        MenuSeparator {}
        MenuItem {
            objectName: "chipSettingsItem"
            text: "Settings..."
            iconName: "gearshape"
            onTriggered: chip.canvas.showSettings = true
        }
    }
}
