import QtQuick

// Tracks whether the pointer is over it; children read `hovered`.
Item {
    property alias hovered: hover.hovered
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height
    HoverHandler { id: hover }
}
