import QtQuick

// A small bold capitalised caption above a group of controls.
DsText {
    font: DS.font(DS.body, 9, Font.Bold, { letterSpacing: 0.8 })
    color: DS.textTertiary
}
