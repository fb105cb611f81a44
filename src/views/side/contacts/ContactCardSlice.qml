import QtQuick
import VeskChat

// One row's share of a division card: the card's fill, with the card's
// rounded corners at its top (the division heading) and at its bottom (the
// row that closes the card).
Item {
    id: slice
    property bool roundTop: false
    property bool roundBottom: false
    property color color: AppTheme.surface
    readonly property int cardRadius: 12

    Rectangle {
        anchors.fill: parent
        radius: slice.roundTop || slice.roundBottom ? slice.cardRadius : 0
        color: slice.color
    }
    // Squares over the corners that stay square.
    Rectangle {
        visible: slice.roundBottom && !slice.roundTop
        anchors.top: parent.top
        width: parent.width
        height: Math.min(parent.height, slice.cardRadius)
        color: slice.color
    }
    Rectangle {
        visible: slice.roundTop && !slice.roundBottom
        anchors.bottom: parent.bottom
        width: parent.width
        height: Math.min(parent.height, slice.cardRadius)
        color: slice.color
    }
}
