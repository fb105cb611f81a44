pragma ComponentBehavior: Bound
import QtQuick
import VeskChat

// A card holding settings tiles in a column, a thin divider between two
// neighbouring tiles, indented past their icons.
Rectangle {
    id: group
    default property alias tiles: column.data

    implicitHeight: column.implicitHeight + 2
    radius: 12
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.outline

    Column {
        id: column
        x: 1
        y: 1
        width: group.width - 2
    }

    Repeater {
        model: Math.max(0, column.children.length - 1)
        delegate: Rectangle {
            required property int index
            x: 1 + 56
            y: 1 + column.children[index + 1].y
            width: group.width - 2 - 56
            height: 1
            color: AppTheme.outline
        }
    }
}
