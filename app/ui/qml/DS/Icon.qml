import QtQuick
import Varnel.DS

// A symbol of the set by name, sized like the text it stands beside: `size` is that
// text's point size and `weight` its font weight.
SvgIcon {
    property real size: 13

    implicitWidth: Math.round(size * 1.2)
    implicitHeight: Math.round(size * 1.2)
    color: DS.textPrimary
    weight: Font.Normal
}
