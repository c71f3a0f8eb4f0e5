import QtQuick

// A small bold capitalised caption above a group of controls.
DsText {
    font: Qt.font({ family: DS.sansFamily, pixelSize: 9, weight: Font.Bold, letterSpacing: 0.8 })
    color: DS.textTertiary
}
