import QtQuick

// What lies behind a modal sheet or panel: the window dimmed, so what is under it reads as out
// of reach, which it is (the sheet's popup takes every click on it).
Rectangle {
    color: DS.alpha(DS.bg950, 0.7)
}
