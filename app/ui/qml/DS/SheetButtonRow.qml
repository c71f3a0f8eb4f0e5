import QtQuick

// A sheet's buttons side by side, every one as high as the tallest: a primary button's larger
// text and padding would otherwise stand it above the secondary one beside it.
Row {
    id: row

    readonly property real buttonHeight: {
        let tallest = 0
        for (let i = 0; i < children.length; ++i)
            if (children[i].visible) tallest = Math.max(tallest, children[i].implicitHeight)
        return tallest
    }

    spacing: 10
    // Every child, also those a Repeater adds later (`children` is no JavaScript array).
    onChildrenChanged: {
        for (let i = 0; i < children.length; ++i)
            children[i].height = Qt.binding(() => row.buttonHeight)
    }
}
