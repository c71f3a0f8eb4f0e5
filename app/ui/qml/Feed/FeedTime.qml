import QtQuick
import Varnel.DS
import Varnel.Feed

// A row's time in the user's locale, to the second.
DsText {
    objectName: "feedTime"
    property date time

    function withSeconds(format) {
        return format.indexOf("s") >= 0 ? format : format.replace("mm", "mm:ss")
    }

    text: Qt.formatTime(time, withSeconds(Qt.locale().timeFormat(Locale.ShortFormat)))
    font: DS.font(DS.mono, 9)
    color: DS.textGhost
}
