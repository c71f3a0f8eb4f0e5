pragma Singleton
import QtQuick
import Varnel.DS

// One 0.4-second tick for every thinking row on screen; it runs only while one is, and not
// with animations stopped (the first dot stays lit).
QtObject {
    id: ticker
    property int subscribers: 0
    signal tick()

    function subscribe() { subscribers += 1 }
    function unsubscribe() { subscribers = Math.max(0, subscribers - 1) }

    property Timer timer: Timer {
        interval: 400
        repeat: true
        running: ticker.subscribers > 0 && DS.animationScale > 0
        onTriggered: ticker.tick()
    }
}
