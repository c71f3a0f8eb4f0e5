import QtQuick
import Varnel.DS

// The line under an API key field that tells what keeps the key from where it belongs
// (hidden while nothing does): every field that edits the key shows it alike.
DsText {
    visible: text.length > 0
    font: DS.font(DS.body, 9, Font.Medium)
    color: DS.neonAmber
    wrapMode: Text.Wrap
}
