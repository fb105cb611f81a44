import QtQuick
import QtQuick.Controls
import VeskChat

// A pop-over anchored to `anchorItem`, placed by PopoverPlacement: above the
// anchor when there is room, else below; centred and kept 8 inside the window.
// A click outside both the pop-over and its anchor closes it.
Popup {
    id: popover
    property Item anchorItem
    property real cornerRadius: 12

    function toggle() { visible ? close() : openAtAnchor() }
    function openAtAnchor() {
        if (!anchorItem || !parent)
            return
        const win = anchorItem.Window.window
        if (!win)
            return
        const a = anchorItem.mapToItem(null, 0, 0, anchorItem.width, anchorItem.height)
        const p = PopoverPlacement.position(a, Qt.size(width, height), Qt.size(win.width, win.height))
        const local = parent.mapFromItem(null, p.x, p.y)
        x = local.x
        y = local.y
        open()
    }

    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    background: Rectangle {
        color: AppTheme.surface
        radius: popover.cornerRadius
        border.color: AppTheme.outline
    }
    clip: true
}
