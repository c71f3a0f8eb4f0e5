import QtQuick
import QtQuick.Templates as T

// A drop-down choice of one value (a combo box) in the dark style.
T.ComboBox {
    id: control

    font: DS.font(DS.body, 12, Font.Normal)
    leftPadding: 10
    rightPadding: 28
    topPadding: 6
    bottomPadding: 6
    implicitWidth: Math.max(120, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.4

    contentItem: DsText {
        text: control.displayText
        font: control.font
        color: DS.textPrimary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: Icon {
        x: control.width - width - 9
        y: (control.height - height) / 2
        name: "chevron.up.chevron.down"
        size: 8
        weight: Font.Bold
        color: DS.textTertiary
    }

    background: Rectangle {
        radius: 6
        color: control.down ? DS.bg700 : DS.bg800
        border.color: control.visualFocus ? DS.borderHover : DS.borderSubtle
        border.width: 0.5

        FocusRing {
            cornerRadius: 6
            visible: control.visualFocus
        }
    }

    delegate: T.ItemDelegate {
        id: item

        required property int index
        required property var modelData

        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 26
        leftPadding: 8
        rightPadding: 8
        highlighted: control.highlightedIndex === index

        contentItem: Row {
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark"
                size: 10
                weight: Font.Bold
                color: DS.neonGreen
                opacity: item.index === control.currentIndex ? 1 : 0
            }
            DsText {
                anchors.verticalCenter: parent.verticalCenter
                text: control.textRole ? (item.modelData[control.textRole] ?? "") : String(item.modelData)
                font: control.font
                color: DS.textPrimary
            }
        }

        background: Rectangle {
            radius: 4
            color: item.highlighted ? DS.bg700 : "transparent"
        }
    }

    // Consumes the click that closes it, as a menu does (see Menu): a click on the picker
    // itself closes the list too, and does not open it again.
    popup: T.Popup {
        modal: true
        dim: false
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        y: control.height + 4
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight + 8, 300)
        padding: 4

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
        }

        background: Rectangle {
            radius: 8
            color: DS.bg800
            border.color: DS.borderHover
            border.width: 0.5
        }
    }
}
