import QtQuick
import QtQuick.Controls
import VeskChat

// A pop-over anchored to `anchorItem`, placed by PopoverPlacement: above the
// anchor when there is room, else below; centred and kept 8 inside the window.
// A press outside the pop-over closes it, wherever the anchor sits in the item
// tree; a press on the anchor closes it without reopening it. It also closes
// when the application dismisses every dialog (back to the sign-in screen).
Popup {
    id: popover
    property Item anchorItem
    property real cornerRadius: 12
    property DialogService dialogs: App.dialogs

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
    focus: true
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        color: AppTheme.surface
        radius: popover.cornerRadius
        border.color: AppTheme.outline
    }
    clip: true

    OutsidePressWatcher {
        active: popover.visible
        popup: popover
        anchor: popover.anchorItem
        onOutsidePressed: popover.close()
    }
    Connections {
        target: popover.dialogs
        function onDismissed() { popover.close() }
    }
}
