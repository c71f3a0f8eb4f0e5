import QtQuick
import QtQuick.Templates as T

// A pop-up menu in the dark style; fill it with MenuItem and MenuSeparator. As a desktop
// menu does, it consumes the click that closes it: modal without a dimming, so a click outside
// closes it and reaches nothing under it.
T.Menu {
    id: control

    modal: true
    dim: false

    implicitWidth: Math.max(implicitBackgroundWidth, contentWidth + leftPadding + rightPadding)
    implicitHeight: contentHeight + topPadding + bottomPadding
    padding: 4
    margins: 0
    font: DS.font(DS.body, 12, Font.Normal)

    delegate: MenuItem {}

    contentItem: ListView {
        // As wide as the widest entry, so each entry's keys stay clear of its text.
        implicitWidth: {
            let widest = 0
            for (let i = 0; i < control.count; ++i) {
                const entry = control.itemAt(i)
                if (entry) widest = Math.max(widest, entry.implicitWidth)
            }
            return widest
        }
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window ? contentHeight > Window.window.height : false
        clip: true
        currentIndex: control.currentIndex
    }

    background: Rectangle {
        implicitWidth: 200
        radius: 8
        color: DS.bg800
        border.color: DS.borderHover
        border.width: 0.5
    }
}
