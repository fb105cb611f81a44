import QtQuick

// One entry of a ContextMenuRegion (a message row, a conversation row). A
// right click released on it, or the start of a long press when
// `longPress` is set, asks `itemsBuilder()` for the entries and opens the
// nearest enclosing region's menu at the pointer, for `key`. Without a
// region nothing happens. Entries chosen by id come back through the
// region's triggered(), with that key.
Item {
    id: target

    // A function returning the menu's entries, called each time it opens.
    property var itemsBuilder: null
    // What the menu is for (a message's or a conversation's id), taken when
    // it opens.
    property string key
    property bool longPress: false

    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height

    // The nearest ContextMenuRegion around `item`, or null.
    function regionOf(item) {
        for (let p = item ? item.parent : null; p; p = p.parent) {
            if (p["isContextMenuRegion"] === true)
                return p
        }
        return null
    }
    // Opens the menu as a right click at `localPos` (in this item) would: the
    // hover strip's "more" button uses it with the point it was clicked at.
    function openMenu(localPos) {
        const region = regionOf(target)
        if (!region || !itemsBuilder)
            return
        region.openAt(target.mapToGlobal(localPos.x, localPos.y), itemsBuilder(), target.key)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint, button) => target.openMenu(eventPoint.position)
    }
    TapHandler {
        id: longPressHandler
        enabled: target.longPress
        acceptedButtons: Qt.LeftButton
        onLongPressed: target.openMenu(longPressHandler.point.position)
    }
}
