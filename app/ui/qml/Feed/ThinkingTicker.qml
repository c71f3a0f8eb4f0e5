pragma Singleton
import QtQuick

// One 0.4-second tick for every thinking row on screen; it runs only while one is.
QtObject {
    id: ticker
    property int subscribers: 0
    signal tick()

    function subscribe() { subscribers += 1 }
    function unsubscribe() { subscribers = Math.max(0, subscribers - 1) }

    property Timer timer: Timer {
        interval: 400
        repeat: true
        running: ticker.subscribers > 0
        onTriggered: ticker.tick()
    }
}
