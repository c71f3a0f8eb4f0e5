import QtQuick
import Varnel.DS

// A ready card's title and the line under it.
Column {
    id: titles
    property string title
    property string subtitle
    spacing: 2
    DsText {
        text: titles.title
        font: DS.font(DS.body, 14, Font.DemiBold)
    }
    DsText {
        text: titles.subtitle
        font: DS.font(DS.body, 11, Font.Normal)
        color: DS.textSecondary
    }
}
