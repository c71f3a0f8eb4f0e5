import QtQuick
import Varnel.DS

// The frame the onboarding's cards share: a dark rounded card whose children stack in a
// column inside its padding.
Rectangle {
    id: card
    default property alias content: cardBody.data
    property alias contentSpacing: cardBody.spacing
    property real padding: 16
    width: parent ? parent.width : implicitWidth
    implicitHeight: cardBody.implicitHeight + 2 * padding
    radius: 10
    color: DS.bg800
    border.width: 0.5
    border.color: DS.borderSubtle
    Column {
        id: cardBody
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 10
    }
}
