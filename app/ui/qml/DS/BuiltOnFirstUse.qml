import QtQuick

// A Loader that builds its component the first time `wanted` is true and keeps it from then
// on: what a window shows only on request (a drawer's panel, a sheet) costs its start nothing.
Loader {
    property bool wanted: false
    active: false
    onWantedChanged: if (wanted) active = true
    Component.onCompleted: if (wanted) active = true
}
