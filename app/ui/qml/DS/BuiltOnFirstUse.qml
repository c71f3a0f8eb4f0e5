import QtQuick

// A Loader that builds its view the first time `wanted` is true and keeps it from then on:
// what a window shows only on request (a drawer's panel, a sheet, a later phase) costs its
// start nothing. The view is a component, or a file (`file`, with the `initial` values of its
// properties): a type named inline is loaded with the file that names it, and every type it
// names in turn, so a view given by its file is not even loaded until it is built. Give the
// file as Qt.resolvedUrl("View.qml"): a plain name would be looked for beside this file.
Loader {
    property bool wanted: false
    property url file
    property var initial: ({})
    active: false
    function build() {
        if (file.toString().length > 0 && source.toString().length === 0) setSource(file, initial)
        active = true
    }
    onWantedChanged: if (wanted) build()
    Component.onCompleted: if (wanted) build()
}
