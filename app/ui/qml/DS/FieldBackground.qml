import QtQuick

// The box behind a text field or editor; its border lights up while the field has focus.
Rectangle {
    property bool focused: false

    radius: 6
    color: DS.bg900
    border.color: focused ? DS.alpha(DS.neonGreen, 0.5) : DS.borderSubtle
    border.width: focused ? 1 : 0.5
}
