import QtQuick
import QtQuick.Templates as T
import Varnel.DS

// A sheet over the canvas, shown while `isPresented`; Escape or the sheet itself sets it
// back to false through `dismissed`.
T.Popup {
    id: sheet

    property bool isPresented: false
    property string title
    default property alias body: column.data
    signal dismissed

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 480
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    visible: isPresented
    onClosed: if (isPresented) dismissed()

    T.Overlay.modal: Rectangle { color: DS.alpha(DS.bg950, 0.7) }

    background: Rectangle {
        radius: 12
        color: DS.bg800
        border.color: DS.borderHover
        border.width: 1
    }
    padding: 24

    contentItem: Column {
        id: column
        spacing: 14

        DsText {
            text: sheet.title
            font: DS.font(DS.body, 18, Font.Bold)
        }
    }
}
