import QtQuick
import Varnel.DS

// A sheet over the canvas, shown while `isPresented`; Escape or the sheet itself sets it
// back to false through `dismissed`.
ModalSheet {
    id: sheet

    property bool isPresented: false
    property string title
    default property alias body: column.data
    signal dismissed

    width: 480
    visible: isPresented
    onClosed: if (isPresented) dismissed()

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
